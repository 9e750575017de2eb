// The list of the machine's active displays, one record per display in the order the
// system reports them, and the display profiles by display index: which platform
// identifier a display has, which profile file the system uses for it, and which one
// it shall use from now on. The list and its index bookkeeping are platform-free; the
// display services themselves are reached through a Platform object. The built-in
// services of Linux (Platform/KvPlatformDisplays) list the X server's RandR outputs;
// without an X display they find no display, so every indexed call answers error 7
// (IndexError).
#pragma once

#include <mutex>

#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvIO/KvFileSpec.h"
#include "KvMath/KvSpline.h"

class KvObject;

class KvMonitorMgr
{
public:
    // Most displays listed.
    static constexpr int kMaxMonitors = 10;

    // One display.
    struct Monitor
    {
        unsigned long id = 0; // the platform's display identifier
        KvRect bounds;        // global display coordinates
        KvString name;
        bool main = false; // the first display of the list
        KvFileSpec profile;
        KvObject* cache[2] = {nullptr, nullptr}; // released by SetSystemProfile
        unsigned char edid[256] = {};
        bool edidValid = false;
    };

    // The display services of a platform.
    class Platform
    {
    public:
        virtual ~Platform() = default;
        // Up to max identifiers of the active displays; false when the query fails.
        virtual bool GetActiveDisplays(unsigned long* ids, int max, int& count) = 0;
        // Origin and size of the display in global coordinates.
        virtual void GetBounds(unsigned long id, double& x, double& y, double& width,
                               double& height) = 0;
        // The display's product name in the localisation that best matches the host
        // application's; empty when it has none.
        virtual KvString GetName(unsigned long id) = 0;
        // Whether the display has a profile with a location; path receives its file
        // path when one can be made (else it stays as it was).
        virtual bool GetProfilePath(unsigned long id, KvString& path) = 0;
        // Installs the file as the display's default profile; false when refused.
        virtual bool SetProfilePath(unsigned long id, const KvString& path) = 0;
        // Whether the displays' video-card gamma tables can be reached at all.
        virtual bool HasGammaRamps() { return false; }
        // The display's current gamma table as up to capacity samples (0..1) per
        // channel; false when it cannot be read.
        virtual bool GetGammaRamp(unsigned long id, float* red, float* green, float* blue,
                                  int capacity, int& count)
        {
            (void)id, (void)red, (void)green, (void)blue, (void)capacity;
            count = 0;
            return false;
        }
        // Loads count samples (0..1) per channel into the display; false when refused.
        virtual bool SetGammaRamp(unsigned long id, int count, const float* red,
                                  const float* green, const float* blue)
        {
            (void)id, (void)count, (void)red, (void)green, (void)blue;
            return false;
        }
    };

    // The manager's calls may come from any thread: one at a time changes or reads it.
    // A monitor returned by reference stays valid only until the list is rebuilt.
    // The single manager, its list brought up to date: the setting "MonitorSimulation"
    // (default false, stored) is applied, and the list is built when it is not yet.
    static KvMonitorMgr* Instance();
    // Replaces the display services (null: the built-in ones of this platform; the
    // caller keeps ownership) and marks the list for rebuilding. Returns the services
    // used before (null for the built-in ones).
    static Platform* SetPlatform(Platform* platform);
    // The display services in use.
    static Platform& Services();
    // Held around every call into the services (by the manager, and by any caller of
    // Services()): they are called one at a time. The manager's list is never locked
    // across such a call. A fork does not wait for it; a child forked while another
    // thread was inside a call finds no services usable (Services() lists no display).
    static std::recursive_mutex& ServicesLock();
    static bool ServicesUsable();

    // A change of simulation makes the next Instance() rebuild the list.
    void EnableSimulation(bool on);
    bool SimulationEnabled() const { return fSimulation != nullptr; }
    // Rebuilds the list from the active displays.
    void Init();
    void AddMonitorInfo(const KvString& name, const KvRect& bounds, unsigned long id, bool main);

    int GetCount() const;
    // Error 7 for an index outside the list. A copy: the list may be rebuilt (Init) on
    // another thread as soon as the lock is released.
    Monitor GetMonitor(int index) const;
    unsigned long GetMonitorID(int index) const;
    // The file of the display's current profile into fileSpec; without one error 68
    // (SystemError) with throwOnError, else fileSpec stays unchanged. The list is rebuilt
    // first when the active displays changed.
    void GetSystemProfile(int index, KvFileSpec& fileSpec, bool throwOnError);
    // Makes the file the display's profile. A bare name is looked for as it is, then
    // in the computer's and then the user's profile folder; not found: error 12
    // (FileNotOpen); refused by the system: error 68.
    void SetSystemProfile(int index, const KvFileSpec& fileSpec);

    static KvFileSpec GetIndexedMonitorProfile(long index, bool throwOnError);
    static void SetIndexedMonitorProfile(const KvFileSpec& fileSpec, long index);

private:
    struct Simulation
    {
        KvString name;
        int index = -1;
    };

    KvMonitorMgr() = default;
    void ReleaseCache(Monitor& monitor);

    KvArray<Monitor> fMonitors;
    Simulation* fSimulation = nullptr;
};
