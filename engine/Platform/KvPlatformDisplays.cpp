#include "Platform/KvPlatformDisplays.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "KvCore/KvError.h"
#include "KvIO/KvFileSpec.h"
#include "KvIO/KvReplaceFile.h"
#include "KvSystem/KvForkLocks.h"
#include "KvTools/KvLibrary.h"
#include "KvSystem/KvSpinLock.h"

namespace
{

// The parts of the Xlib and RandR interfaces used here, as the libraries define them.
using XID = unsigned long;
using Atom = unsigned long;
using Window = XID;
using RROutput = XID;
using RRCrtc = XID;
struct Display;
struct XErrorEvent;

struct XRRScreenResources
{
    unsigned long timestamp;
    unsigned long configTimestamp;
    int ncrtc;
    RRCrtc* crtcs;
    int noutput;
    RROutput* outputs;
    int nmode;
    void* modes;
};

struct XRROutputInfo
{
    unsigned long timestamp;
    RRCrtc crtc;
    char* name;
    int nameLen;
    unsigned long mm_width;
    unsigned long mm_height;
    unsigned short connection; // 0: connected
    unsigned short subpixel_order;
    int ncrtc;
    RRCrtc* crtcs;
    int nclone;
    RROutput* clones;
    int nmode;
    int npreferred;
    XID* modes;
};

struct XRRCrtcInfo
{
    unsigned long timestamp;
    int x, y;
    unsigned int width, height;
    XID mode;
    unsigned short rotation;
    int noutput;
    RROutput* outputs;
    unsigned short rotations;
    int npossible;
    RROutput* possible;
};

struct XRRCrtcGamma
{
    int size;
    unsigned short* red;
    unsigned short* green;
    unsigned short* blue;
};

const Atom kAnyPropertyType = 0;
const Atom kXA_CARDINAL = 6;
const int kPropModeReplace = 0;

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);
using IOErrorExitHandler = void (*)(Display*, void*);

// The X libraries, loaded once.
struct XLibs
{
    bool ok = false;
    Display* (*OpenDisplay)(const char*) = nullptr;
    Window (*DefaultRootWindow)(Display*) = nullptr;
    Atom (*InternAtom)(Display*, const char*, int) = nullptr;
    int (*GetWindowProperty)(Display*, Window, Atom, long, long, int, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**) = nullptr;
    int (*ChangeProperty)(Display*, Window, Atom, Atom, int, int, const unsigned char*,
                          int) = nullptr;
    int (*Free)(void*) = nullptr;
    int (*CloseDisplay)(Display*) = nullptr;
    int (*Sync)(Display*, int) = nullptr;
    ErrorHandler (*SetErrorHandler)(ErrorHandler) = nullptr;
    // Xlib 1.7 and later; an older one ends the process when the server goes away.
    void (*SetIOErrorExitHandler)(Display*, IOErrorExitHandler, void*) = nullptr;
    IOErrorHandler (*SetIOErrorHandler)(IOErrorHandler) = nullptr;
    int (*ConnectionNumber)(Display*) = nullptr;
    int (*QueryExtension)(Display*, int*, int*) = nullptr;
    XRRScreenResources* (*GetScreenResourcesCurrent)(Display*, Window) = nullptr;
    void (*FreeScreenResources)(XRRScreenResources*) = nullptr;
    XRROutputInfo* (*GetOutputInfo)(Display*, XRRScreenResources*, RROutput) = nullptr;
    void (*FreeOutputInfo)(XRROutputInfo*) = nullptr;
    XRRCrtcInfo* (*GetCrtcInfo)(Display*, XRRScreenResources*, RRCrtc) = nullptr;
    void (*FreeCrtcInfo)(XRRCrtcInfo*) = nullptr;
    int (*GetCrtcGammaSize)(Display*, RRCrtc) = nullptr;
    XRRCrtcGamma* (*GetCrtcGamma)(Display*, RRCrtc) = nullptr;
    void (*SetCrtcGamma)(Display*, RRCrtc, XRRCrtcGamma*) = nullptr;
    XRRCrtcGamma* (*AllocGamma)(int) = nullptr;
    void (*FreeGamma)(XRRCrtcGamma*) = nullptr;
    int (*GetOutputProperty)(Display*, RROutput, Atom, long, long, int, int, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**) = nullptr;
};

template <class F> bool Bind(void* lib, const char* name, F& f)
{
    const KvForkLockGuard<std::recursive_mutex> gate(KvLoaderLock());
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

// Loaded on first use, once: a build another thread of a parent had begun at a fork is
// made again in the child (not before each fork: a process that never asks for displays
// never loads the X libraries).
const XLibs& Libs()
{
    static XLibs* published = nullptr;
    static int lock = 0;
    return KvBuildOnce(
        published, lock,
        []
        {
            auto* made = new XLibs;
            XLibs& l = *made;
            // A child forked from a process with other threads finds no displays.
            if (!KvLibrary::LoaderUsable()) return made;
            const KvForkLockGuard<std::recursive_mutex> gate(KvLoaderLock());
            void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
            void* xrandr =
                x11 != nullptr ? dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_LOCAL) : nullptr;
            if (xrandr == nullptr) return made;
            l.ok = Bind(x11, "XOpenDisplay", l.OpenDisplay) &&
                   Bind(x11, "XDefaultRootWindow", l.DefaultRootWindow) &&
                   Bind(x11, "XInternAtom", l.InternAtom) &&
                   Bind(x11, "XGetWindowProperty", l.GetWindowProperty) &&
                   Bind(x11, "XChangeProperty", l.ChangeProperty) && Bind(x11, "XFree", l.Free) &&
                   Bind(x11, "XCloseDisplay", l.CloseDisplay) && Bind(x11, "XSync", l.Sync) &&
                   Bind(x11, "XSetErrorHandler", l.SetErrorHandler) &&
                   Bind(x11, "XConnectionNumber", l.ConnectionNumber) &&
                   Bind(xrandr, "XRRQueryExtension", l.QueryExtension) &&
                   Bind(xrandr, "XRRGetScreenResourcesCurrent", l.GetScreenResourcesCurrent) &&
                   Bind(xrandr, "XRRFreeScreenResources", l.FreeScreenResources) &&
                   Bind(xrandr, "XRRGetOutputInfo", l.GetOutputInfo) &&
                   Bind(xrandr, "XRRFreeOutputInfo", l.FreeOutputInfo) &&
                   Bind(xrandr, "XRRGetCrtcInfo", l.GetCrtcInfo) &&
                   Bind(xrandr, "XRRFreeCrtcInfo", l.FreeCrtcInfo) &&
                   Bind(xrandr, "XRRGetCrtcGammaSize", l.GetCrtcGammaSize) &&
                   Bind(xrandr, "XRRGetCrtcGamma", l.GetCrtcGamma) &&
                   Bind(xrandr, "XRRSetCrtcGamma", l.SetCrtcGamma) &&
                   Bind(xrandr, "XRRAllocGamma", l.AllocGamma) &&
                   Bind(xrandr, "XRRFreeGamma", l.FreeGamma) &&
                   Bind(xrandr, "XRRGetOutputProperty", l.GetOutputProperty);
            if (l.ok && Bind(x11, "XSetIOErrorHandler", l.SetIOErrorHandler))
                Bind(x11, "XSetIOErrorExitHandler", l.SetIOErrorExitHandler);
            return made;
        });
}

// X protocol errors (an output gone between two calls) must not end the process, as
// Xlib's default handler does: they are counted and the call that caused one fails.
int gXErrors = 0;
int CountError(Display*, XErrorEvent*)
{
    ++gXErrors;
    return 0;
}

// A connection whose server went away (ended, restarted, a forwarding dropped): Xlib
// calls this instead of ending the process, and its calls on the connection answer
// nothing from then on. The connection is only marked here (no call into Xlib may be made
// from inside it); the services drop it after the call that met the loss.
void MarkLost(Display*, void* lost)
{
    *static_cast<bool*>(lost) = true;
}

// Xlib's default I/O error handler (of the whole process) also ends it: for the services'
// own connection the handler of the process lets the call return to MarkLost; any other
// connection of the process goes to the handler that was there before.
std::atomic<Display*> gServicesDisplay{nullptr};
std::atomic<IOErrorHandler> gEarlierIOHandler{nullptr};
int PassIOError(Display* d)
{
    if (d != nullptr && d == gServicesDisplay.load()) return 0;
    const IOErrorHandler earlier = gEarlierIOHandler.load();
    return earlier != nullptr ? earlier(d) : 0;
}

// Interpolates a ramp of n samples at position t (0..1).
double Sample(const unsigned short* ramp, int n, double t)
{
    const double x = t * (n - 1);
    int i = static_cast<int>(x);
    if (i >= n - 1) return ramp[n - 1];
    return ramp[i] + (x - i) * (ramp[i + 1] - ramp[i]);
}

double Sample(const float* ramp, int n, double t)
{
    const double x = t * (n - 1);
    int i = static_cast<int>(x);
    if (i >= n - 1) return ramp[n - 1];
    return ramp[i] + (x - i) * (ramp[i + 1] - ramp[i]);
}

// A part of a file name from a name the server, the environment or the system gives:
// letters, digits and "-" stay, every other byte becomes "_" and its two hex digits (so
// no "/" or "." reaches the path, and two names never give one part).
std::string PlainName(const std::string& name)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string plain;
    for (const char c : name)
    {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-')
            plain += c;
        else
        {
            const auto byte = static_cast<unsigned char>(c);
            plain += '_';
            plain += kHex[byte >> 4];
            plain += kHex[byte & 15];
        }
    }
    return plain;
}

class XDisplays : public KvMonitorMgr::Platform
{
public:
    bool GetActiveDisplays(unsigned long* ids, int max, int& count) override
    {
        count = 0;
        fOutputs.clear();
        if (!Connect()) return true; // no X display: a machine without displays
        const XLibs& x = Libs();
        XRRScreenResources* res = x.GetScreenResourcesCurrent(fDisplay, fRoot);
        if (DropIfLost()) return true; // the server went away: no displays
        if (res == nullptr) return false;
        for (int i = 0; i < res->noutput && count < max; ++i)
        {
            XRROutputInfo* out = x.GetOutputInfo(fDisplay, res, res->outputs[i]);
            if (out == nullptr) continue;
            if (out->connection == 0 && out->crtc != 0)
            {
                Output o;
                o.id = res->outputs[i];
                o.crtc = out->crtc;
                o.name.assign(out->name, static_cast<size_t>(out->nameLen));
                if (XRRCrtcInfo* crtc = x.GetCrtcInfo(fDisplay, res, out->crtc))
                {
                    o.x = crtc->x;
                    o.y = crtc->y;
                    o.width = crtc->width;
                    o.height = crtc->height;
                    x.FreeCrtcInfo(crtc);
                }
                fOutputs.push_back(o);
                ids[count++] = o.id;
            }
            x.FreeOutputInfo(out);
        }
        x.FreeScreenResources(res);
        if (DropIfLost()) count = 0;
        return true;
    }

    void GetBounds(unsigned long id, double& x, double& y, double& width, double& height) override
    {
        x = y = width = height = 0;
        if (const Output* o = Find(id))
        {
            x = o->x;
            y = o->y;
            width = o->width;
            height = o->height;
        }
    }

    KvString GetName(unsigned long id) override
    {
        if (Find(id) == nullptr) return KvString();
        const XLibs& x = Libs();
        const Atom edidAtom = x.InternAtom(fDisplay, "EDID", 1);
        if (edidAtom == 0) return KvString();
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        KvString name;
        if (x.GetOutputProperty(fDisplay, id, edidAtom, 0, 64, 0, 0, kAnyPropertyType, &type,
                                &format, &n, &after, &data) == 0 &&
            data != nullptr)
        {
            if (format == 8) name = KvPlatformEDIDMonitorName(data, n);
            x.Free(data);
        }
        return name;
    }

    bool GetProfilePath(unsigned long id, KvString& path) override
    {
        const Output* o = Find(id);
        if (o == nullptr) return false;
        const std::string output = o->name;
        std::vector<unsigned char> bytes;
        if (!ReadProfile(id, bytes) || bytes.empty()) return false;
        // The property holds the profile itself; callers want a file: it goes to the
        // user's cache folder under a name of the host, the display and the output, so
        // that two displays (or two machines sharing the home folder) whose outputs have
        // one name never replace each other's file.
        std::string folder = CacheFolder();
        if (folder.empty()) return true;
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        const std::string file = folder + "/display." + PlainName(host) + "." +
                                 PlainName(fDisplayName) + "." + PlainName(output) +
                                 ".icc";
        // The file is replaced, never written through: a process reading it meanwhile
        // reads the earlier profile or this one, whole. A file that already holds these
        // bytes is left alone; a failed save gives no path.
        std::ifstream in(file, std::ios::binary);
        const std::vector<unsigned char> held((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        in.close();
        if (held != bytes)
        {
            try
            {
                KvReplaceFile(KvFileSpec(KvString(file.c_str())), bytes.data(),
                              static_cast<long>(bytes.size()));
            }
            catch (const KvError&)
            {
                return true;
            }
        }
        path = file.c_str();
        return true;
    }

    bool SetProfilePath(unsigned long id, const KvString& path) override
    {
        const Output* o = Find(id);
        if (o == nullptr) return false;
        std::ifstream in(path.c_str(), std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        // A profile is at least its 128-byte header; the property holds at most what
        // one request carries comfortably.
        if (bytes.size() < 128 || bytes.size() > (64u << 20)) return false;
        const XLibs& x = Libs();
        const Atom atom = x.InternAtom(fDisplay, PropertyName(id).c_str(), 0);
        if (atom == 0) return false;
        gXErrors = 0;
        x.ChangeProperty(fDisplay, fRoot, atom, kXA_CARDINAL, 8, kPropModeReplace, bytes.data(),
                         static_cast<int>(bytes.size()));
        x.Sync(fDisplay, 0);
        const bool lost = DropIfLost();
        return gXErrors == 0 && !lost;
    }

    bool HasGammaRamps() override { return Connect(); }

    bool GetGammaRamp(unsigned long id, float* red, float* green, float* blue, int capacity,
                      int& count) override
    {
        count = 0;
        const Output* o = Find(id);
        if (o == nullptr || capacity < 2) return false;
        const XLibs& x = Libs();
        if (x.GetCrtcGammaSize(fDisplay, o->crtc) < 2) return false;
        XRRCrtcGamma* g = x.GetCrtcGamma(fDisplay, o->crtc);
        if (g == nullptr) return false;
        const bool ok = g->size >= 2;
        if (ok)
        {
            count = g->size < capacity ? g->size : capacity;
            const unsigned short* in[3] = {g->red, g->green, g->blue};
            float* out[3] = {red, green, blue};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < count; ++i)
                    out[j][i] = static_cast<float>(
                        Sample(in[j], g->size, static_cast<double>(i) / (count - 1)) / 65535.0);
        }
        x.FreeGamma(g);
        return ok;
    }

    bool SetGammaRamp(unsigned long id, int count, const float* red, const float* green,
                      const float* blue) override
    {
        const Output* o = Find(id);
        if (o == nullptr || count < 2) return false;
        const XLibs& x = Libs();
        const int size = x.GetCrtcGammaSize(fDisplay, o->crtc);
        if (size < 2) return false;
        XRRCrtcGamma* g = x.AllocGamma(size);
        if (g == nullptr) return false;
        const float* in[3] = {red, green, blue};
        unsigned short* out[3] = {g->red, g->green, g->blue};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < size; ++i)
            {
                double v = Sample(in[j], count, static_cast<double>(i) / (size - 1)) * 65535.0;
                v = v < 0 ? 0 : v > 65535 ? 65535 : v;
                out[j][i] = static_cast<unsigned short>(v + 0.5);
            }
        gXErrors = 0;
        x.SetCrtcGamma(fDisplay, o->crtc, g);
        x.Sync(fDisplay, 0);
        x.FreeGamma(g);
        const bool lost = DropIfLost();
        return gXErrors == 0 && !lost;
    }

    // Closes the connection (while the server still runs); the next query opens a new
    // one for the $DISPLAY of then.
    void Disconnect()
    {
        DropUnusable();
        if (fDisplay != nullptr) Libs().CloseDisplay(fDisplay);
        Forget();
        fTried.clear();
    }

private:
    struct Output
    {
        unsigned long id = 0;
        RRCrtc crtc = 0;
        std::string name;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0;
    };

    // One connection for the process that opened it, opened on first use; false without
    // libraries, $DISPLAY, server or RandR. A failed attempt is repeated only for another
    // $DISPLAY, or while the server of a lost connection has not come back.
    bool Connect()
    {
        DropUnusable();
        if (fDisplay != nullptr) return true;
        const char* name = std::getenv("DISPLAY");
        if (name == nullptr || *name == '\0') return false;
        if (fTried == name && !fRetry) return false;
        fTried = name;
        const XLibs& x = Libs();
        if (!x.ok) return false;
        Display* d = x.OpenDisplay(name);
        if (d == nullptr) return false;
        fLost = false;
        if (x.SetIOErrorExitHandler != nullptr)
        {
            x.SetIOErrorExitHandler(d, MarkLost, &fLost);
            gServicesDisplay = d;
            if (!fPassing)
            {
                gEarlierIOHandler = x.SetIOErrorHandler(PassIOError);
                fPassing = true;
            }
        }
        int event = 0, error = 0;
        if (!x.QueryExtension(d, &event, &error))
        {
            gServicesDisplay = nullptr;
            return false; // kept open: Xlib frees at exit
        }
        x.SetErrorHandler(CountError);
        fDisplay = d;
        fOpener = getpid();
        fDisplayName = name;
        fRoot = x.DefaultRootWindow(d);
        fTried.clear();
        fRetry = false;
        return true;
    }

    // Drops a connection this process may not use. A forked child forgets the one it
    // inherited without any call on it (its socket is the parent's: a request of the
    // child would break the parent's connection, and closing it would write to the
    // parent's socket too): only the child's copy of the descriptor is closed, and the
    // child opens a connection of its own. One whose server went away is closed. True
    // when one was dropped.
    bool DropUnusable()
    {
        if (fDisplay == nullptr) return false;
        if (fOpener != getpid())
        {
            ::close(Libs().ConnectionNumber(fDisplay)); // reads the descriptor, no request
            fInherited.push_back(fDisplay);             // the parent's; never freed here
            Forget();
            fTried.clear();
            return true;
        }
        return DropIfLost();
    }

    // Closes a connection whose server went away; the next query tries a new one.
    bool DropIfLost()
    {
        if (fDisplay == nullptr || !fLost || fOpener != getpid()) return false;
        Libs().CloseDisplay(fDisplay); // sends nothing more on a lost connection
        Forget();
        fRetry = true;
        return true;
    }

    void Forget()
    {
        gServicesDisplay = nullptr;
        fDisplay = nullptr;
        fOpener = 0;
        fLost = false;
        fDisplayName.clear();
        fRoot = 0;
        fOutputs.clear();
    }

    const Output* Find(unsigned long id)
    {
        DropUnusable();
        for (const Output& o : fOutputs)
            if (o.id == id) return &o;
        return nullptr;
    }

    // "_ICC_PROFILE" for the first display, "_ICC_PROFILE_n" for display n.
    std::string PropertyName(unsigned long id) const
    {
        size_t index = 0;
        while (index < fOutputs.size() && fOutputs[index].id != id)
            ++index;
        return index == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(index);
    }

    bool ReadProfile(unsigned long id, std::vector<unsigned char>& bytes)
    {
        if (Find(id) == nullptr) return false;
        const XLibs& x = Libs();
        const Atom atom = x.InternAtom(fDisplay, PropertyName(id).c_str(), 1);
        if (atom == 0) return false;
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        // At most 64 MB (the length counts 32-bit units).
        if (x.GetWindowProperty(fDisplay, fRoot, atom, 0, 16L << 20, 0, kAnyPropertyType, &type,
                                &format, &n, &after, &data) != 0 ||
            data == nullptr)
            return false;
        if (format == 8) bytes.assign(data, data + n);
        x.Free(data);
        return format == 8 && n > 0;
    }

    static std::string CacheFolder()
    {
        std::string base;
        if (const char* c = std::getenv("XDG_CACHE_HOME"); c != nullptr && *c == '/')
            base = c;
        else if (const char* h = std::getenv("HOME"); h != nullptr && *h == '/')
            base = std::string(h) + "/.cache";
        else
            return std::string();
        mkdir(base.c_str(), 0700);
        base += "/Orvik";
        mkdir(base.c_str(), 0700);
        return base;
    }

    Display* fDisplay = nullptr;
    pid_t fOpener = 0;        // the process that opened it
    bool fLost = false;       // its server went away
    bool fRetry = false;      // a connection was lost: a failed attempt is repeated
    bool fPassing = false;    // PassIOError is the I/O error handler of the process
    std::vector<Display*> fInherited; // connections of a parent this child forgot
    std::string fDisplayName; // the $DISPLAY it was opened for
    Window fRoot = 0;
    std::string fTried; // the $DISPLAY of the last failed attempt
    std::vector<Output> fOutputs;
};

XDisplays& Services()
{
    static XDisplays* services = new XDisplays();
    return *services;
}
const bool kServicesBeforeFork = KvRegisterForkStatic([] { (void)Services(); });

} // namespace

KvMonitorMgr::Platform& KvPlatformDisplayServices()
{
    return Services();
}

void KvPlatformCloseDisplayConnection()
{
    const std::lock_guard<std::recursive_mutex> calls(KvMonitorMgr::ServicesLock());
    // A child forked while another thread was inside a call leaves the services alone.
    if (KvMonitorMgr::ServicesUsable()) Services().Disconnect();
}

KvString KvPlatformEDIDMonitorName(const unsigned char* edid, size_t length)
{
    static const unsigned char kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    if (edid == nullptr || length < 128 || std::memcmp(edid, kHeader, 8) != 0) return KvString();
    for (int at = 54; at <= 108; at += 18)
    {
        const unsigned char* d = edid + at;
        if (d[0] != 0 || d[1] != 0 || d[3] != 0xFC) continue;
        std::string name;
        for (int i = 5; i < 18 && d[i] != 0x0A; ++i)
            name += static_cast<char>(d[i] >= 0x20 && d[i] < 0x7F ? d[i] : '?');
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        return KvString(name.c_str());
    }
    return KvString();
}
