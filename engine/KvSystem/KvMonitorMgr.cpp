#include "KvSystem/KvMonitorMgr.h"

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

KvMonitorMgr::Platform* gPlatform = nullptr;
KvMonitorMgr* gInstance = nullptr;
bool gInitialized = false;

// Guards the manager: its creation, the simulation switch and the list of displays
// (rebuilt by Instance, Init and GetSystemProfile while other threads read it).
std::recursive_mutex& ManagerLock()
{
    static KvNeverDestroyed<std::recursive_mutex> lock;
    static const bool known = (KvRegisterForkMutex(*lock, kKvForkRankMonitors), true);
    (void)known;
    return *lock;
}
const bool kManagerLockBeforeFork = KvRegisterForkStatic([] { (void)ManagerLock(); });

using Guard = std::lock_guard<std::recursive_mutex>;

// A display index given as long: one beyond int is no index of the list.
int ToIndex(long index)
{
    return index < 0 || index > KvMonitorMgr::kMaxMonitors ? -1 : static_cast<int>(index);
}

} // namespace

KvMonitorMgr::Platform& KvMonitorMgr::Services()
{
    return gPlatform != nullptr ? *gPlatform : KvPlatformDisplayServices();
}

KvMonitorMgr::Platform* KvMonitorMgr::SetPlatform(Platform* platform)
{
    const Guard guard(ManagerLock());
    Platform* old = gPlatform;
    gPlatform = platform;
    gInitialized = false;
    return old;
}

KvMonitorMgr* KvMonitorMgr::Instance()
{
    const Guard guard(ManagerLock());
    // Created on first use and kept to the end of the process.
    if (gInstance == nullptr) gInstance = new KvMonitorMgr();
    gInstance->EnableSimulation(KvGlobalData::GetBool("MonitorSimulation", false, true));
    if (!gInitialized)
    {
        gInstance->Init();
        gInitialized = true;
    }
    return gInstance;
}

void KvMonitorMgr::EnableSimulation(bool on)
{
    const Guard guard(ManagerLock());
    if (on && fSimulation == nullptr)
    {
        fSimulation = new Simulation();
        gInitialized = false;
    }
    else if (!on && fSimulation != nullptr)
    {
        delete fSimulation;
        fSimulation = nullptr;
        gInitialized = false;
    }
}

void KvMonitorMgr::Init()
{
    const Guard guard(ManagerLock());
    for (int i = 0; i < fMonitors.GetCount(); ++i)
        ReleaseCache(fMonitors[i]);
    fMonitors.Clear();
    unsigned long ids[kMaxMonitors] = {};
    int count = 0;
    Platform& platform = Services();
    if (!platform.GetActiveDisplays(ids, kMaxMonitors, count)) return;
    if (count > kMaxMonitors) count = kMaxMonitors;
    for (int i = 0; i < count; ++i)
    {
        double x = 0, y = 0, width = 0, height = 0;
        platform.GetBounds(ids[i], x, y, width, height);
        KvString name = platform.GetName(ids[i]);
        if (name.isEmpty()) name = KvString::printf("Monitor-%d", i);
        // Truncated toward zero, as the integer conversion does.
        const KvRect bounds(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x + width),
                            static_cast<int>(y + height));
        AddMonitorInfo(name, bounds, ids[i], i == 0);
    }
}

void KvMonitorMgr::AddMonitorInfo(const KvString& name, const KvRect& bounds, unsigned long id,
                                  bool main)
{
    const Guard guard(ManagerLock());
    Monitor m;
    m.id = id;
    m.bounds = bounds;
    m.name = name;
    m.main = main;
    fMonitors.AddBack(m);
}

int KvMonitorMgr::GetCount() const
{
    const Guard guard(ManagerLock());
    return fMonitors.GetCount();
}

KvMonitorMgr::Monitor KvMonitorMgr::GetMonitor(int index) const
{
    const Guard guard(ManagerLock());
    if (index < 0 || index >= fMonitors.GetCount())
        throw KvError(7, "no display of that index", "KvMonitorMgr", 1039);
    return fMonitors[index];
}

unsigned long KvMonitorMgr::GetMonitorID(int index) const
{
    const Guard guard(ManagerLock());
    return GetMonitor(index).id;
}

void KvMonitorMgr::GetSystemProfile(int index, KvFileSpec& fileSpec, bool throwOnError)
{
    const Guard guard(ManagerLock());
    Platform& platform = Services();
    unsigned long ids[kMaxMonitors] = {};
    int count = 0;
    if (platform.GetActiveDisplays(ids, kMaxMonitors, count))
    {
        if (count > kMaxMonitors) count = kMaxMonitors;
        bool changed = count != fMonitors.GetCount();
        for (int i = 0; i < count && !changed; ++i)
            changed = ids[i] != fMonitors[i].id;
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
    const Guard guard(ManagerLock());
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
    ReleaseCache(fMonitors[index]);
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
