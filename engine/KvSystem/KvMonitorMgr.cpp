#include "KvSystem/KvMonitorMgr.h"

#include <atomic>
#include <mutex>

#include "KvCore/KvError.h"
#include "KvCore/KvObject.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvData/KvGlobalData.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvSystem.h"
#include "Platform/KvPlatformDisplays.h"

namespace
{

std::atomic<KvMonitorMgr::Platform*> gPlatform{nullptr};
KvMonitorMgr* gInstance = nullptr;
bool gInitialized = false;
// Counts the changes of services and simulation: a list built before one is dropped.
unsigned gListGeneration = 0;

// Guards the manager: its creation, the simulation switch and the list of displays.
// Never held across a call into the display services (a server that does not answer
// would hold every fork as long): the list is built outside it and published under it.
std::recursive_mutex& ManagerLock()
{
    static KvNeverDestroyed<std::recursive_mutex> lock;
    static const bool known = (KvRegisterForkMutex(*lock, kKvForkRankMonitors), true);
    (void)known;
    return *lock;
}
const bool kManagerLockBeforeFork = KvRegisterForkStatic([] { (void)ManagerLock(); });

// Set in a child forked while another thread of its parent was inside a call into the
// display services: their state (and Xlib's) may be half changed there, so the child
// calls them no more and finds no display.
std::atomic<bool> gServicesLeft{false};

void NoteServicesInChild(bool heldByFork)
{
    if (!heldByFork) gServicesLeft.store(true, std::memory_order_relaxed);
}

// The calls into the display services, one at a time. Held across calls that wait on the
// X server: a fork only tries it.
std::recursive_mutex& CallsLock()
{
    static KvNeverDestroyed<std::recursive_mutex> lock;
    static const bool known =
        (KvRegisterForkTriedMutex(*lock, kKvForkRankDisplayCalls, &NoteServicesInChild), true);
    (void)known;
    return *lock;
}
const bool kCallsLockBeforeFork = KvRegisterForkStatic([] { (void)CallsLock(); });

// The services of a child that may not call the real ones: no display.
class NoDisplays : public KvMonitorMgr::Platform
{
public:
    bool GetActiveDisplays(unsigned long*, int, int& count) override
    {
        count = 0;
        return true;
    }
    void GetBounds(unsigned long, double& x, double& y, double& width, double& height) override
    {
        x = y = width = height = 0;
    }
    KvString GetName(unsigned long) override { return KvString(); }
    bool GetProfilePath(unsigned long, KvString&) override { return false; }
    bool SetProfilePath(unsigned long, const KvString&) override { return false; }
};
KvNeverDestroyed<NoDisplays> gNoDisplays;

// The list's lock is taken by a fork: counted, so that no trace is written while it is held.
// fork: the calls lock, only tried by a fork (never waited for), is not counted
using Guard = std::lock_guard<std::recursive_mutex>;
using ListGuard = KvForkLockGuard<std::recursive_mutex>;

// A display index given as long: one beyond int is no index of the list.
int ToIndex(long index)
{
    return index < 0 || index > KvMonitorMgr::kMaxMonitors ? -1 : static_cast<int>(index);
}

} // namespace

std::recursive_mutex& KvMonitorMgr::ServicesLock()
{
    return CallsLock();
}

bool KvMonitorMgr::ServicesUsable()
{
    return !gServicesLeft.load(std::memory_order_relaxed);
}

KvMonitorMgr::Platform& KvMonitorMgr::Services()
{
    if (!ServicesUsable()) return *gNoDisplays;
    Platform* platform = gPlatform.load();
    return platform != nullptr ? *platform : KvPlatformDisplayServices();
}

KvMonitorMgr::Platform* KvMonitorMgr::SetPlatform(Platform* platform)
{
    // After any call in progress on the services replaced (their owner may free them).
    const Guard calls(CallsLock());
    const ListGuard guard(ManagerLock());
    Platform* old = gPlatform.exchange(platform);
    gInitialized = false;
    ++gListGeneration;
    return old;
}

KvMonitorMgr* KvMonitorMgr::Instance()
{
    KvMonitorMgr* manager = nullptr;
    {
        const ListGuard guard(ManagerLock());
        // Created on first use and kept to the end of the process.
        if (gInstance == nullptr) gInstance = new KvMonitorMgr();
        manager = gInstance;
    }
    manager->EnableSimulation(KvGlobalData::GetBool("MonitorSimulation", false, true));
    {
        const ListGuard guard(ManagerLock());
        if (gInitialized) return manager;
    }
    // Built on this thread, or, when another one is building it, once that is done.
    const Guard calls(CallsLock());
    bool built = false;
    {
        const ListGuard guard(ManagerLock());
        built = gInitialized;
    }
    if (!built) manager->Init();
    return manager;
}

void KvMonitorMgr::EnableSimulation(bool on)
{
    const ListGuard guard(ManagerLock());
    if (on && fSimulation == nullptr)
    {
        fSimulation = new Simulation();
        gInitialized = false;
        ++gListGeneration;
    }
    else if (!on && fSimulation != nullptr)
    {
        delete fSimulation;
        fSimulation = nullptr;
        gInitialized = false;
        ++gListGeneration;
    }
}

void KvMonitorMgr::Init()
{
    const Guard calls(CallsLock());
    unsigned generation = 0;
    {
        const ListGuard guard(ManagerLock());
        generation = gListGeneration;
    }
    // Asked without the manager's lock; the list replaces the one there unless the
    // services or the simulation changed meanwhile.
    KvArray<Monitor> found;
    unsigned long ids[kMaxMonitors] = {};
    int count = 0;
    Platform& platform = Services();
    if (!platform.GetActiveDisplays(ids, kMaxMonitors, count)) count = 0;
    if (count > kMaxMonitors) count = kMaxMonitors;
    for (int i = 0; i < count; ++i)
    {
        double x = 0, y = 0, width = 0, height = 0;
        platform.GetBounds(ids[i], x, y, width, height);
        KvString name = platform.GetName(ids[i]);
        if (name.isEmpty()) name = KvString::printf("Monitor-%d", i);
        Monitor m;
        m.id = ids[i];
        // Truncated toward zero, as the integer conversion does.
        m.bounds = KvRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + width),
                          static_cast<int>(y + height));
        m.name = name;
        m.main = i == 0;
        found.AddBack(m);
    }
    const ListGuard guard(ManagerLock());
    if (generation != gListGeneration) return;
    for (int i = 0; i < fMonitors.GetCount(); ++i)
        ReleaseCache(fMonitors[i]);
    fMonitors = found;
    gInitialized = true;
}

void KvMonitorMgr::AddMonitorInfo(const KvString& name, const KvRect& bounds, unsigned long id,
                                  bool main)
{
    const ListGuard guard(ManagerLock());
    Monitor m;
    m.id = id;
    m.bounds = bounds;
    m.name = name;
    m.main = main;
    fMonitors.AddBack(m);
}

int KvMonitorMgr::GetCount() const
{
    const ListGuard guard(ManagerLock());
    return fMonitors.GetCount();
}

KvMonitorMgr::Monitor KvMonitorMgr::GetMonitor(int index) const
{
    {
        const ListGuard guard(ManagerLock());
        if (index >= 0 && index < fMonitors.GetCount()) return fMonitors[index];
    }
    // Raised (and traced, a write that may wait on a pipe) without the lock.
    throw KvError(7, "no display of that index", "KvMonitorMgr", 1039);
}

unsigned long KvMonitorMgr::GetMonitorID(int index) const
{
    return GetMonitor(index).id;
}

void KvMonitorMgr::GetSystemProfile(int index, KvFileSpec& fileSpec, bool throwOnError)
{
    const Guard calls(CallsLock());
    Platform& platform = Services();
    unsigned long ids[kMaxMonitors] = {};
    int count = 0;
    if (platform.GetActiveDisplays(ids, kMaxMonitors, count))
    {
        if (count > kMaxMonitors) count = kMaxMonitors;
        bool changed = false;
        {
            const ListGuard guard(ManagerLock());
            changed = count != fMonitors.GetCount();
            for (int i = 0; i < count && !changed; ++i)
                changed = ids[i] != fMonitors[i].id;
        }
        if (changed) Init();
    }
    const unsigned long id = GetMonitorID(index);
    KvString path;
    if (platform.GetProfilePath(id, path))
    {
        if (!path.isEmpty()) fileSpec.SetFullName(path);
        return;
    }
    if (throwOnError) throw KvError(68, "the display has no profile", "KvMonitorMgr", 329);
}

void KvMonitorMgr::SetSystemProfile(int index, const KvFileSpec& fileSpec)
{
    const Guard calls(CallsLock());
    const unsigned long id = GetMonitorID(index);
    KvFileSpec file(fileSpec);
    if (file.GetPath().isEmpty() && !KvSystem::FileExists(file))
    {
        file.SetPath(kFolderLocalProfiles);
        if (!KvSystem::FileExists(file)) file.SetPath(kFolderUserProfiles);
    }
    if (!KvSystem::FileExists(file))
        throw KvError(12, "display profile not found", "KvMonitorMgr", 347);
    const bool installed = Services().SetProfilePath(id, file.GetFullName());
    {
        const ListGuard guard(ManagerLock());
        if (index < fMonitors.GetCount() && fMonitors[index].id == id) ReleaseCache(fMonitors[index]);
    }
    if (!installed)
        throw KvError(68, "the system refused the display profile", "KvMonitorMgr", 421);
}

void KvMonitorMgr::ReleaseCache(Monitor& monitor)
{
    for (KvObject*& cached : monitor.cache)
    {
        if (cached != nullptr) cached->Delete();
        cached = nullptr;
    }
}

KvFileSpec KvMonitorMgr::GetIndexedMonitorProfile(long index, bool throwOnError)
{
    KvFileSpec fileSpec;
    Instance()->GetSystemProfile(ToIndex(index), fileSpec, throwOnError);
    return fileSpec;
}

void KvMonitorMgr::SetIndexedMonitorProfile(const KvFileSpec& fileSpec, long index)
{
    Instance()->SetSystemProfile(ToIndex(index), fileSpec);
}
