#include "KvColor/ICC/KvICCProfileList.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "KvColor/ICC/KvICCProfile.h"
#include "KvColor/ICC/KvICCTextTags.h"
#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvIO/KvIterateDir.h"
#include "KvMath/KvSort.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvMutex.h"
#include "KvSystem/KvSpinLock.h"
#include "KvTools/KvDebug.h"
#include "Platform/KvPlatform.h"

namespace
{
const char kInvalidDescription[] = "INVALID DESCRIPTION";

// Depth to which a profile folder's sub-folders join the folder set.
const int kFolderDepth = 5;

// The process-wide folder set; made on first use and kept for the life of the
// process (a child forked during a scan makes a new one). Guarded by ScanLock.
KvArray<KvFileInfo>*& FolderSet()
{
    static KvArray<KvFileInfo>* folders = new KvArray<KvFileInfo>();
    return folders;
}
KvArray<KvFileInfo>& ProfileFolders()
{
    return *FolderSet();
}
const bool kProfileFoldersBeforeFork = KvRegisterForkStatic([] { (void)FolderSet(); });

// Set in a child forked while another thread of its parent was scanning: the list there
// is scanned anew on its next use.
std::atomic<bool> gRescanInChild{false};

void NoteScanInChild(bool heldByFork)
{
    if (heldByFork) return;
    // The folder set may be half changed: the child leaves it and looks for the folders
    // anew.
    FolderSet() = new KvArray<KvFileInfo>();
    gRescanInChild.store(true, std::memory_order_relaxed);
}

// The scans of the profile folders (and the folder set), one at a time. Held across the
// folder walks and the reads of the profiles found, which may wait without limit on a
// network folder: a fork only tries it, and the list's own lock is never held across
// them.
std::recursive_mutex& ScanLock()
{
    static KvNeverDestroyed<std::recursive_mutex> lock;
    static const bool known =
        (KvRegisterForkTriedMutex(*lock, kKvForkRankProfileScan, &NoteScanInChild), true);
    (void)known;
    return *lock;
}
const bool kScanLockBeforeFork = KvRegisterForkStatic([] { (void)ScanLock(); });

// fork: only tried by a fork (never waited for), so not counted
using ScanGuard = std::lock_guard<std::recursive_mutex>;

bool ReadHeader(const KvFileSpec& file, KvICCProfileBasic& profile)
{
    try
    {
        profile.ReadFile(file, KvICCProfileBasic::kReadHeader);
        return true;
    }
    catch (const KvError&)
    {
        return false;
    }
}

bool MatchingSpace(unsigned long filter, unsigned long space)
{
    return filter == 0 || filter == space;
}

// Removes the trailing ".icc", then a trailing ".icm", ASCII case ignored.
KvString WithoutProfileExtension(const KvString& name)
{
    return name.RmvBack(KvString(".icc"), true).RmvBack(KvString(".icm"), true);
}

bool HasNonZeroByte(const unsigned char* id)
{
    if (id == nullptr) return false;
    for (int i = 0; i < 16; ++i)
        if (id[i] != 0) return true;
    return false;
}

// The length of the UTF-8 sequence at p (at most n bytes available) and its code
// point; 0 when the bytes there are no valid sequence.
int DecodeUTF8(const unsigned char* p, long n, unsigned int& cp)
{
    const unsigned char c = p[0];
    int len;
    unsigned int min;
    if (c < 0x80)
    {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0)
    {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    }
    else if ((c & 0xF0) == 0xE0)
    {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    }
    else if ((c & 0xF8) == 0xF0)
    {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    }
    else
        return 0;
    if (n < len) return 0;
    for (int k = 1; k < len; ++k)
    {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool IsFilteredCodePoint(unsigned int cp)
{
    switch (cp)
    {
    case ' ':
    case '.':
    case '-':
    case '+':
    case '/':
    case '*':
    case '_':
    case '!':
    case '$':
    case '%':
    case '&':
    case '(':
    case ')':
    case 0xA7: // section sign
        return true;
    default:
        return false;
    }
}

// Orders the entries by file name or by full path, ASCII case ignored.
class KvSortProfileClass : public KvSortClass
{
public:
    KvSortProfileClass(KvArray<KvProfileListMgr::Profile>& profiles, bool byName)
        : fProfiles(profiles), fByName(byName)
    {
    }
    long Size() const override { return fProfiles.GetCount(); }
    int Cmp(long i, long j) const override
    {
        const KvFileInfo& a = fProfiles[static_cast<int>(i)].fileInfo;
        const KvFileInfo& b = fProfiles[static_cast<int>(j)].fileInfo;
        if (fByName) return a.GetName().cmpIgnoreCase(b.GetName());
        return a.GetFullName().cmpIgnoreCase(b.GetFullName());
    }
    void Swap(long i, long j) override
    {
        std::swap(fProfiles[static_cast<int>(i)], fProfiles[static_cast<int>(j)]);
    }

private:
    KvArray<KvProfileListMgr::Profile>& fProfiles;
    bool fByName;
};

// Takes over the details of a previous entry of the same file and date.
// Error 7 for an index outside the list. Raised (and traced, a write that may wait on a
// pipe) without the list's lock.
[[noreturn]] void NoSuchProfile()
{
    throw KvError(7, "KvProfileListMgr: no such profile", __FILE__, __LINE__);
}

bool SameFile(const KvProfileListMgr::Profile& a, const KvProfileListMgr::Profile& b)
{
    return a.fileInfo.GetFullName() == b.fileInfo.GetFullName() &&
           a.fileInfo.GetModificationDate() == b.fileInfo.GetModificationDate();
}
} // namespace

// ---- KvProfileList ----

KvProfileList::KvProfileList() = default;
KvProfileList::~KvProfileList() = default;

void KvProfileList::AddProfileFolder(const KvFileSpec& folder)
{
    const ScanGuard scan(ScanLock());
    const KvString& path = folder.GetFullName();
    if (path.find(KvString("/.Trash"), 0) >= 0 || KvPlatformIsTrashFolder(path)) return;
    KvArray<KvFileInfo>& folders = ProfileFolders();
    for (int i = 0; i < folders.GetCount(); ++i)
        if (static_cast<const KvFileSpec&>(folders[i]) == folder) return;
    KvFileInfo info(folder);
    info.SetIsFile(false);
    folders.AddBack(info);
}

int KvProfileList::GetProfileFolderCount()
{
    const ScanGuard scan(ScanLock());
    return ProfileFolders().GetCount();
}

KvFileSpec KvProfileList::GetProfileFolder(int index)
{
    const ScanGuard scan(ScanLock());
    return ProfileFolders()[index];
}

void KvProfileList::ClearProfileFolders()
{
    const ScanGuard scan(ScanLock());
    ProfileFolders().Clear();
}

void KvProfileList::AppendProfiles(unsigned long deviceClass, unsigned long colorSpace,
                                   unsigned long pcs, unsigned long creator,
                                   unsigned long manufacturer, unsigned long model)
{
    const ScanGuard scan(ScanLock());
    KvArray<KvFileInfo>& folders = ProfileFolders();
    if (folders.IsEmpty())
    {
        // The folders of the installed profiles with their sub-folders, as the
        // system's colour management would report them.
        KvArray<KvString> installed;
        KvPlatformInstalledProfileFolders(installed);
        for (int i = 0; i < installed.GetCount(); ++i)
        {
            const KvFileSpec root(installed[i]);
            AddProfileFolder(root);
            // The folder's own tree only: a link to a folder elsewhere (to "/", say)
            // would make the scan walk the machine and let any namesake found there
            // shadow an installed profile.
            KvIterateDirGetFiles walk(KvIterateDir::kStayInTree);
            walk.Start(root, kFolderDepth);
            for (int k = 0; k < walk.GetFolderCount(); ++k)
                AddProfileFolder(walk.GetFolder(k));
        }
    }
    if (folders.IsEmpty())
    {
        for (KvFolderType type : {kFolderLocalProfiles, kFolderUserProfiles})
        {
            const KvFileSpec root(KvString(""), type);
            if (root.GetFullName().isEmpty()) continue;
            AddProfileFolder(root);
            KvIterateDirGetFiles walk(KvIterateDir::kStayInTree);
            walk.Start(root, kFolderDepth);
            for (int k = 0; k < walk.GetFolderCount(); ++k)
                AddProfileFolder(walk.GetFolder(k));
        }
    }
    const bool filtered = deviceClass || colorSpace || pcs || creator || manufacturer || model;
    for (int f = 0; f < folders.GetCount(); ++f)
    {
        KvIterateDirGetFiles walk;
        walk.Start(folders[f], 1);
        for (int k = 0; k < walk.GetCount(); ++k)
        {
            const KvFileInfo file = walk.GetFileInfo(k);
            if (file.GetType() != kFileTypeICC) continue;
            if (filtered)
            {
                KvICCProfileBasic profile;
                if (!ReadHeader(file, profile))
                {
                    KvDebugWriteImpl(0, KvString("Broken profile: ") + file.GetFullName() + "\n");
                    continue;
                }
                const icHeader& h = profile.Header();
                if ((deviceClass && deviceClass != h.deviceClass) ||
                    !MatchingSpace(colorSpace, h.colorSpace) || !MatchingSpace(pcs, h.pcs) ||
                    (creator && creator != h.creator) ||
                    (manufacturer && manufacturer != h.manufacturer) || (model && model != h.model))
                    continue;
            }
            AddProfileInfo(file, false);
        }
    }
}

void KvProfileList::AppendFolder(const KvFileSpec& folder, unsigned long deviceClass,
                                 unsigned long colorSpace, unsigned long pcs, unsigned long creator,
                                 unsigned long manufacturer, unsigned long model, int depth)
{
    const ScanGuard scan(ScanLock());
    (void)manufacturer;
    (void)model;
    // Sub-folders are those of the folder's own tree, as in the installed-profile scan.
    KvIterateDirGetFiles walk(KvIterateDir::kStayInTree);
    walk.Start(folder, 1);
    const bool checkHeader = deviceClass && colorSpace && pcs && creator;
    for (int k = 0; k < walk.GetCount(); ++k)
    {
        const KvFileInfo file = walk.GetFileInfo(k);
        if (file.GetType() != kFileTypeICC) continue;
        if (checkHeader)
        {
            KvICCProfileBasic profile;
            if (!ReadHeader(file, profile)) continue;
            const icHeader& h = profile.Header();
            if (h.deviceClass != deviceClass || !MatchingSpace(colorSpace, h.colorSpace) ||
                !MatchingSpace(pcs, h.pcs) || h.creator != creator)
                continue;
        }
        AddProfileInfo(file, false);
    }
    if (depth <= 0) return;
    for (int k = 0; k < walk.GetFolderCount(); ++k)
        AppendFolder(walk.GetFolder(k), deviceClass, colorSpace, pcs, creator, manufacturer, model,
                     depth - 1);
}

void KvProfileList::AddProfileInfo(const KvFileInfo& file, bool allowSameName)
{
    if (!allowSameName)
    {
        const int present = FindName(file.GetName());
        if (present >= 0)
        {
            if (file.GetFullName() < fFiles[present].GetFullName()) fFiles[present] = file;
            return;
        }
    }
    fFiles.AddBack(file);
}

int KvProfileList::FindName(const KvString& name) const
{
    for (int i = 0; i < fFiles.GetCount(); ++i)
        if (fFiles[i].GetName() == name) return i;
    return -1;
}

// ---- KvProfileListMgr ----

KvProfileListMgr::KvProfileListMgr() : fDirty(true), fMutex(KvNewMutex()) {}

KvProfileListMgr::~KvProfileListMgr()
{
    KvDeleteMutex(fMutex);
}

KvProfileListMgr* KvProfileListMgr::Instance()
{
    // Made once, whichever thread comes first; it lives as long as the process. Under a
    // build lock rather than std::call_once: a child forked while another thread of its
    // parent was making it makes its own instead of waiting for that thread.
    static KvProfileListMgr* published = nullptr;
    static int lockCounter = 0;
    return &KvBuildOnce(published, lockCounter,
                        []
                        {
                            KvProfileListMgr* instance = new KvProfileListMgr();
                            KvRegisterForkMutexHandle(instance->fMutex, kKvForkRankProfileList);
                            return instance;
                        });
}

namespace
{
// Built before every fork (the folders are not scanned by that): its mutex is then
// registered before the fork claims the locks it takes (one registered while a fork is
// prepared would stay held in the child).
const bool kProfileListBeforeFork = KvRegisterForkStatic([] { (void)KvProfileListMgr::Instance(); });
} // namespace

void KvProfileListMgr::SetDirty(bool dirty)
{
    fDirty.store(dirty);
}

void KvProfileListMgr::Reset()
{
    // After a scan in progress, whose list would otherwise come after the reset.
    const ScanGuard scan(ScanLock());
    KvAutoMutex lock(fMutex);
    KvProfileList::ClearProfileFolders();
    fProfiles.Clear();
    fLastScan.Clear();
    fDirty.store(true);
}

void KvProfileListMgr::CheckIndex(int index) const
{
    bool listed = false;
    {
        KvAutoMutex lock(fMutex);
        listed = index >= 0 && index < fProfiles.GetCount();
    }
    if (!listed) NoSuchProfile();
}

int KvProfileListMgr::GetCount()
{
    Update(false);
    KvAutoMutex lock(fMutex);
    return fProfiles.GetCount();
}

KvFileSpec KvProfileListMgr::GetProfileSpec(int index) const
{
    {
        KvAutoMutex lock(fMutex);
        if (index >= 0 && index < fProfiles.GetCount()) return fProfiles[index].fileInfo;
    }
    NoSuchProfile();
}

icHeader KvProfileListMgr::GetProfileHeader(int index) const
{
    {
        KvAutoMutex lock(fMutex);
        if (index >= 0 && index < fProfiles.GetCount()) return fProfiles[index].header;
    }
    NoSuchProfile();
}

void KvProfileListMgr::GetProfileID(int index, unsigned char id[16]) const
{
    {
        KvAutoMutex lock(fMutex);
        if (index >= 0 && index < fProfiles.GetCount())
        {
            std::memcpy(id, fProfiles[index].profileID, 16);
            return;
        }
    }
    NoSuchProfile();
}

KvFileSpec KvProfileListMgr::GetProfileSpec(const KvFileSpec& fileSpec)
{
    Update(false);
    KvAutoMutex lock(fMutex);
    if (!fileSpec.IsFile()) return fileSpec;
    for (int i = 0; i < fProfiles.GetCount(); ++i)
        if (fProfiles[i].fileInfo.GetFullName().cmpIgnoreCase(fileSpec.GetFullName()) == 0)
            return fileSpec;
    const int found = FindByName(fileSpec.GetName());
    if (found < 0) return fileSpec;
    return fProfiles[found].fileInfo;
}

KvString KvProfileListMgr::GetICCCharacterizationName(int index)
{
    ReadEntry(index);
    {
        KvAutoMutex lock(fMutex);
        if (index >= 0 && index < fProfiles.GetCount()) return fProfiles[index].characterization;
    }
    NoSuchProfile();
}

KvString KvProfileListMgr::GetProfileDescription(int index)
{
    ReadEntry(index);
    {
        KvAutoMutex lock(fMutex);
        if (index >= 0 && index < fProfiles.GetCount()) return fProfiles[index].description;
    }
    NoSuchProfile();
}

bool KvProfileListMgr::IsProfileInvalid(int index)
{
    ReadEntry(index);
    {
        KvAutoMutex lock(fMutex);
        if (index >= 0 && index < fProfiles.GetCount()) return fProfiles[index].invalid;
    }
    NoSuchProfile();
}

int KvProfileListMgr::FindProfileByName(const KvString& name)
{
    if (name.isEmpty()) return -1;
    Update(false);
    KvAutoMutex lock(fMutex);
    return FindByName(name);
}

int KvProfileListMgr::FindByName(const KvString& name) const
{
    if (name.isEmpty()) return -1;
    for (int i = 0; i < fProfiles.GetCount(); ++i)
        if (fProfiles[i].fileInfo.GetName().cmpIgnoreCase(name) == 0) return i;
    return -1;
}

// Two passes over the entries that pass the colour-space and version filters. Pass 0
// looks only at files whose base name equals the name once both are filtered (ASCII
// case ignored); pass 1 at every entry. Within a pass an entry is returned when its
// profile ID equals the given one, or, without an ID, when its description equals the
// name (also with ".icc"/".icm" removed from both) or, without a description, when
// its base name equals the name without extension. An entry whose ID differs from a
// given one is never returned. When pass 0 ends with exactly one file of a matching
// name, that file is the answer even when its description differs: the caller named
// its file. Pass 1 returns only entries that match by ID or description, so a lookup
// for a profile that is not installed finds nothing.
int KvProfileListMgr::FindProfile(const KvString& name, const unsigned char* profileID,
                                  unsigned long colorSpace, unsigned long version)
{
    Update(false);
    const KvString q = WithoutProfileExtension(name);
    const KvString f = FilterName(q);
    const bool byID = HasNonZeroByte(profileID);
    for (int pass = 0; pass < 2; ++pass)
    {
        // The entries of the pass; those not read yet are read first, without the lock.
        const auto inPass = [&](int i)
        {
            const icHeader& h = fProfiles[i].header;
            if ((colorSpace != 0 && colorSpace != h.colorSpace) ||
                (version != 0 && version != h.version))
                return false;
            return !(pass == 0 && !f.isEmpty() &&
                     FilterName(fProfiles[i].fileInfo.GetBaseName()).cmpIgnoreCase(f) != 0);
        };
        std::vector<int> entries;
        {
            KvAutoMutex lock(fMutex);
            for (int i = 0; i < fProfiles.GetCount(); ++i)
                if (inPass(i)) entries.push_back(i);
        }
        ReadEntries(entries);
        KvAutoMutex lock(fMutex);
        int candidates = 0;
        int last = -1;
        for (int i = 0; i < fProfiles.GetCount(); ++i)
        {
            if (!inPass(i)) continue;
            const Profile& p = fProfiles[i];
            if (byID)
            {
                if (std::memcmp(p.profileID, profileID, 16) == 0) return i;
                continue;
            }
            ++candidates;
            last = i;
            if (p.invalid) continue;
            if (!p.description.isEmpty())
            {
                if (p.description == name || WithoutProfileExtension(p.description) == q) return i;
            }
            else if (p.fileInfo.GetBaseName() == q)
                return i;
        }
        if (pass == 0 && !f.isEmpty() && candidates == 1) return last;
    }
    return -1;
}

KvString KvProfileListMgr::FilterName(const KvString& name)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.c_str());
    const long n = name.length();
    KvString out;
    long start = 0; // first byte not yet copied
    long i = 0;
    while (i < n)
    {
        unsigned int cp = 0;
        int len = DecodeUTF8(p + i, n - i, cp);
        if (len == 0)
        {
            // Not UTF-8: the byte stays as it is.
            ++i;
            continue;
        }
        if (IsFilteredCodePoint(cp))
        {
            if (i > start) out += KvString(name.c_str() + start, i - start);
            start = i + len;
        }
        i += len;
    }
    if (start == 0) return name;
    if (n > start) out += KvString(name.c_str() + start, n - start);
    return out;
}

void KvProfileListMgr::ReadProfileDetails(const KvICCProfileBasic& profile, KvString& description,
                                          KvString& characterization)
{
    description = KvString();
    characterization = KvString();
    if (KvICCTag* tag = profile.GetTag('desc', false))
    {
        try
        {
            if (tag->GetType() == 'desc')
            {
                if (auto* t = static_cast<KvICCDescriptionTag*>(tag->Cast("KvICCDescriptionTag")))
                    description = t->GetText();
            }
            else if (tag->GetType() == 'mluc')
            {
                if (auto* t = static_cast<KvICCMLUCTag*>(tag->Cast("KvICCMLUCTag")))
                    description = t->GetText();
            }
        }
        catch (const KvError&)
        {
            description = kInvalidDescription;
        }
    }
    if (KvICCTag* tag = profile.GetTag('targ', false))
    {
        try
        {
            if (tag->GetType() == 'text')
                if (auto* t = static_cast<KvICCTextTag*>(tag->Cast("KvICCTextTag")))
                {
                    const KvString text = t->GetText();
                    if (text.ReadWord(0) == "ICCHDAT") characterization = text.ReadWord(1);
                }
        }
        catch (const KvError&)
        {
            characterization = KvString();
        }
    }
}

void KvProfileListMgr::ReadEntry(int index)
{
    CheckIndex(index);
    ReadEntries(std::vector<int>{index});
}

void KvProfileListMgr::ReadEntries(const std::vector<int>& indices)
{
    // The files are read without the list's lock (a profile on a network folder may keep a
    // read waiting); what was read goes to the entry of the same file, unless another
    // thread's read came first or the entry is gone.
    struct Read
    {
        int index;
        Profile entry;
    };
    std::vector<Read> reads;
    {
        KvAutoMutex lock(fMutex);
        for (const int i : indices)
            if (i >= 0 && i < fProfiles.GetCount() && !fProfiles[i].read && !fProfiles[i].invalid)
                reads.push_back(Read{i, fProfiles[i]});
    }
    if (reads.empty()) return;
    for (Read& r : reads)
    {
        Profile& entry = r.entry;
        KvICCProfile profile;
        try
        {
            profile.ReadFile(entry.fileInfo, KvICCProfileBasic::kReadAll);
            KvICCProfileBasic::CalcProfileIDFromFileSpec(entry.fileInfo, entry.profileID, nullptr);
        }
        catch (const KvError&)
        {
            entry.invalid = true;
            continue;
        }
        catch (const std::exception&)
        {
            entry.invalid = true;
            continue;
        }
        ReadProfileDetails(profile, entry.description, entry.characterization);
        entry.read = true;
    }
    KvAutoMutex lock(fMutex);
    for (const Read& r : reads)
    {
        int at = r.index < fProfiles.GetCount() && SameFile(fProfiles[r.index], r.entry) ? r.index : -1;
        for (int k = 0; at < 0 && k < fProfiles.GetCount(); ++k)
            if (SameFile(fProfiles[k], r.entry)) at = k;
        if (at < 0 || fProfiles[at].read || fProfiles[at].invalid) continue;
        fProfiles[at] = r.entry;
    }
}

void KvProfileListMgr::Update(bool force)
{
    // One scan at a time: a caller that meets one in progress waits for its list, as it
    // would for the list's lock. The folders are walked and the headers read without the
    // list's lock; the new list replaces the old under it.
    const ScanGuard scan(ScanLock());
    if (gRescanInChild.exchange(false)) force = true;
    if (!fDirty.exchange(false) && !force) return;
    KvArray<KvFileInfo> lastScan;
    {
        KvAutoMutex lock(fMutex);
        lastScan = fLastScan;
    }

    KvProfileList list;
    list.AppendProfiles(0, 0, 0, 0, 0, 0);
    const bool scanned = list.GetCount() != 0;
    const KvArray<KvFileInfo> files = scanned ? list.GetFiles() : lastScan;

    KvArray<Profile> found;
    const int minGrowth = found.GetMinGrowth();
    const int doublingLimit = found.GetDoublingLimit();
    found.SetGrowth(files.GetCount() > 0 ? files.GetCount() : 1, doublingLimit);
    for (int i = 0; i < files.GetCount(); ++i)
    {
        KvICCProfileBasic header;
        if (!ReadHeader(files[i], header)) continue;
        Profile entry;
        entry.fileInfo = files[i];
        entry.header = header.Header();
        std::memcpy(entry.profileID, entry.header.profileID, 16);
        found.AddBack(entry);
    }
    found.SetGrowth(minGrowth, doublingLimit);

    KvSortProfileClass sorter(found, true);
    KvQuickSort(sorter);

    KvAutoMutex lock(fMutex);
    if (scanned) fLastScan = files;
    const KvArray<Profile> previous = std::move(fProfiles);
    fProfiles = std::move(found);
    // Details already read are kept while the file is unchanged.
    for (int i = 0; i < fProfiles.GetCount(); ++i)
    {
        Profile& entry = fProfiles[i];
        if (!entry.fileInfo.GetModificationDate().IsValid()) continue;
        if (i < previous.GetCount() && SameFile(previous[i], entry))
        {
            entry = previous[i];
            continue;
        }
        for (int k = 0; k < previous.GetCount(); ++k)
            if (SameFile(previous[k], entry))
            {
                entry = previous[k];
                break;
            }
    }
}
