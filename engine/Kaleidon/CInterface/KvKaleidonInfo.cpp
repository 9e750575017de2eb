// Engine information, process-wide settings and memory of the C interface, and the
// pieces of its frame.
#include <sys/sysinfo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Kaleidon/CInterface/KvCInterface.h"
#include "Kaleidon/CInterface/KvKaleidon.h"
#include "KvColor/Gamut/KvDeviceLinkTrafo.h"
#include "KvColor/KvSpectral.h"
#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvCore/KvObject.h"
#include "KvCore/KvString.h"
#include "KvData/KvGlobalData.h"
#include "KvData/KvOptionTable.h"
#include "KvSystem/KvForkLocks.h"

const char* KvKaleidonVersion()
{
    return sizeof(void*) == 8 ? "1.9.117, build 22692 (64 bit)" : "1.9.117, build 22692";
}

namespace
{
// Rendering codes run from 0 to 30; the flag 0x40 (out-of-gamut marking) may ride on
// any of them.
constexpr int kLastRenderingCode = 30;
constexpr int kMarkOOGFlag = 0x40;
} // namespace

bool KvIsRenderingCode(int intent)
{
    const int code = intent & ~kMarkOOGFlag;
    return code >= 0 && code <= kLastRenderingCode;
}

bool KvIsLinkMode(int mode)
{
    return mode >= kProfileLinkPCS && mode <= kProfileLinkCompensateTAC;
}

long KvRefuseRenderingCode(int intent, const char* who, const char* argument)
{
    if (KvIsRenderingCode(intent)) return 0;
    return KvArgError(KvString::printf("%s: %s %d is no rendering intent (0 to %d, with or "
                                       "without the flag %d)",
                                       who, argument, intent, kLastRenderingCode, kMarkOOGFlag)
                          .c_str());
}

long KvRefuseLinkMode(int mode, const char* who, const char* argument)
{
    if (KvIsLinkMode(mode)) return 0;
    return KvArgError(KvString::printf("%s: %s %d is no link mode (%d to %d)", who, argument, mode,
                                       static_cast<int>(kProfileLinkPCS),
                                       static_cast<int>(kProfileLinkCompensateTAC))
                          .c_str());
}

namespace
{
// A change of a handle's object that a fork cut off: the call making it was on another
// thread of the parent, and never ends in the child.
enum class CutOff : unsigned char
{
    kNone,
    kShared,    // a change that let readers in
    kExclusive, // a change that let no other call in
};

// A live handle: its kind, how many running calls use it, how many claimed it for a change
// and the call that claimed it exclusively (null while none did).
struct HandleEntry
{
    KvHandleKind kind;
    int uses = 0;
    const KvCallScope* changer = nullptr;
    int changes = 0;
    CutOff cutOff = CutOff::kNone;
    // The handles whose objects this handle's object holds or points into (the shared links
    // of a multi-channel link, a profiler's model transform, the profile a transform was
    // made from): a call using this handle uses them too.
    std::vector<const void*> held;
};

// A freed handle whose object running calls still use: dropped when the last of them ends
// (uses counts the calls that looked it up, on any thread, and the freeing thread's call
// in progress, if any). The address stays taken until then, so no new handle reuses it.
struct FreedHandle
{
    KvHandleKind kind;
    int uses;
    void (*drop)(void*);
};

struct HandleTable
{
    std::mutex mutex;
    std::unordered_map<const void*, HandleEntry> kinds;
    std::unordered_map<const void*, FreedHandle> freed;
    // The bytes of the objects of live and freed handles whose size was given (first
    // address to one past the last), in address order: a place inside one is found in
    // one look-up.
    std::map<uintptr_t, uintptr_t> extents;
};

// Every live handle the entry holds, and those they hold in turn (the members of
// a multi-channel link used as a profiler's model): each once, whatever cycles the holds
// make, the entry's own handle left out. Only under the table's lock.
std::vector<const void*> HeldClosure(const HandleTable& t, const void* self, const HandleEntry& e)
{
    std::vector<const void*> found;
    std::vector<const void*> open(e.held.rbegin(), e.held.rend());
    while (!open.empty())
    {
        const void* h = open.back();
        open.pop_back();
        if (h == self || std::find(found.begin(), found.end(), h) != found.end()) continue;
        const auto it = t.kinds.find(h);
        if (it == t.kinds.end()) continue;
        found.push_back(h);
        open.insert(open.end(), it->second.held.rbegin(), it->second.held.rend());
    }
    return found;
}

void HandlesInChild(void* table);

// Never destroyed: handles may be freed from static destructors of a caller.
HandleTable& Handles()
{
    static KvNeverDestroyed<HandleTable> table;
    static const bool known =
        (KvRegisterForkLock(
             kKvForkRankCHandles, &*table, [](void* t) { static_cast<HandleTable*>(t)->mutex.lock(); },
             [](void* t) { static_cast<HandleTable*>(t)->mutex.unlock(); }, &HandlesInChild),
         true);
    (void)known;
    return *table;
}
const bool kHandlesBeforeFork = KvRegisterForkStatic([] { (void)Handles(); });

// The innermost call of the interface in progress on this thread (null outside calls).
thread_local KvCallScope* tScope = nullptr;

// The calls of the interface in progress on this thread; the handles freed meanwhile by
// them (each holding its object until the outermost call ends); and the objects of freed
// handles that no call uses any more, dropped when the outermost call ends. Made on first
// use, given back once run.
struct DeferredFree
{
    void* handle;
    void (*drop)(void*);
};
thread_local int tCallDepth = 0;
thread_local std::vector<const void*>* tFreedHere = nullptr;
thread_local std::vector<DeferredFree>* tReady = nullptr;

// Counts the handle's use by a call of this thread as ended: at the last, its object is
// given to this thread's drops (a leak when there is no memory to note it, never a drop
// under a call that may still use it). Only under the table's lock.
void EndFreedUse(HandleTable& t, std::unordered_map<const void*, FreedHandle>::iterator it) noexcept
{
    if (--it->second.uses > 0) return;
    try
    {
        if (tReady == nullptr) tReady = new std::vector<DeferredFree>();
        tReady->push_back({const_cast<void*>(it->first), it->second.drop});
    }
    catch (...)
    {
        return;
    }
    t.extents.erase(reinterpret_cast<uintptr_t>(it->first));
    t.freed.erase(it);
}

enum class LookUp
{
    kLive,
    kNone, // no live handle of that kind
    kBusy, // claimed by another running call, or (for a change) used by one
    kCutOff, // a change of it cut off by a fork (CutOff)
};
} // namespace

// The uses a call records; only under the table's lock.
struct KvHandleUses
{
    static bool Changes(const KvCallScope& s, const void* handle)
    {
        return s.fChanged != nullptr &&
               std::find(s.fChanged->begin(), s.fChanged->end(), handle) != s.fChanged->end();
    }
    static bool Holds(const KvCallScope& s, const void* handle)
    {
        for (int i = 0; i < s.fCount && i < KvCallScope::kHeld; ++i)
            if (s.fHeld[i] == handle) return true;
        if (s.fMore != nullptr)
            for (const void* h : *s.fMore)
                if (h == handle) return true;
        return false;
    }
    // False when there was no room to record it.
    static bool Add(KvCallScope& s, const void* handle) noexcept
    {
        if (s.fCount < KvCallScope::kHeld)
        {
            s.fHeld[s.fCount++] = handle;
            return true;
        }
        try
        {
            if (s.fMore == nullptr) s.fMore = new std::vector<const void*>();
            s.fMore->push_back(handle);
            return true;
        }
        catch (...)
        {
            return false;
        }
    }
    static void Release(KvCallScope& s, HandleTable& t, const void* handle)
    {
        const auto it = t.kinds.find(handle);
        if (it == t.kinds.end())
        {
            // Freed meanwhile: the last call using it lets its object go.
            const auto f = t.freed.find(handle);
            if (f != t.freed.end()) EndFreedUse(t, f);
            return;
        }
        if (it->second.uses > 0) --it->second.uses;
        if (it->second.changer == &s) it->second.changer = nullptr;
    }
    // Blocks a use of the entry that a change cut off by a fork forbids.
    static bool CutOffFrom(const HandleEntry& e, bool change)
    {
        return e.cutOff == CutOff::kExclusive || (change && e.cutOff == CutOff::kShared);
    }
    // In a child of fork(), on its only thread: the uses and changes of the calls of
    // this thread stay, those of the parent's other threads end, and a change of theirs
    // is kept as cut off.
    static void KeepThisThreadsCalls(HandleTable& t) noexcept
    {
        for (auto& [handle, e] : t.kinds)
        {
            int uses = 0, changes = 0;
            bool changerHere = false;
            for (const KvCallScope* s = tScope; s != nullptr; s = s->fOuter)
            {
                uses += Holds(*s, handle) ? 1 : 0;
                changes += Changes(*s, handle) ? 1 : 0;
                changerHere = changerHere || e.changer == s;
            }
            if (e.changer != nullptr && !changerHere)
                e.cutOff = CutOff::kExclusive;
            else if (e.changes > changes && e.cutOff == CutOff::kNone)
                e.cutOff = CutOff::kShared;
            e.uses = uses;
            e.changes = changes;
            if (!changerHere) e.changer = nullptr;
        }
        // A freed handle the parent's other threads were using: only this thread's calls
        // hold it now. One that none holds stays as it is (its object perhaps in the middle
        // of a call that never ends here: kept, not dropped).
        for (auto& [handle, f] : t.freed)
        {
            int uses = 0;
            for (const KvCallScope* s = tScope; s != nullptr; s = s->fOuter)
                uses += Holds(*s, handle) ? 1 : 0;
            if (tFreedHere != nullptr)
                uses += static_cast<int>(std::count(tFreedHere->begin(), tFreedHere->end(), handle));
            if (uses > 0) f.uses = uses;
        }
    }
    static void ReleaseAll(KvCallScope& s) noexcept
    {
        if (s.fCount == 0 && s.fMore == nullptr && s.fChanged == nullptr) return;
        HandleTable& t = Handles();
        const KvForkLockGuard<std::mutex> lock(t.mutex);
        if (s.fChanged != nullptr)
            for (const void* h : *s.fChanged)
            {
                const auto it = t.kinds.find(h);
                if (it != t.kinds.end() && it->second.changes > 0) --it->second.changes;
            }
        for (int i = 0; i < s.fCount; ++i)
            Release(s, t, s.fHeld[i]);
        if (s.fMore != nullptr)
            for (const void* h : *s.fMore)
                Release(s, t, h);
        delete s.fMore;
        s.fMore = nullptr;
        delete s.fChanged;
        s.fChanged = nullptr;
        s.fCount = 0;
    }
    // Looks the handle up for the innermost call of this thread and records its use
    // (change: no other call may be using it, and none may until this call ends).
    static LookUp Use(const void* handle, KvHandleKind kind, bool change)
    {
        if (handle == nullptr) return LookUp::kNone;
        HandleTable& t = Handles();
        const KvForkLockGuard<std::mutex> lock(t.mutex);
        const auto it = t.kinds.find(handle);
        if (it == t.kinds.end() || it->second.kind != kind) return UseFreed(t, handle, kind);
        KvCallScope* scope = tScope;
        HandleEntry& e = it->second;
        if (CutOffFrom(e, change)) return LookUp::kCutOff;
        if (scope == nullptr) return LookUp::kLive; // outside any call: nothing to hold
        if (e.changer != nullptr && e.changer != scope) return LookUp::kBusy;
        const bool mine = Holds(*scope, handle);
        if (change && e.uses - (mine ? 1 : 0) > 0) return LookUp::kBusy;
        // What the object holds by reference, and what that holds in turn, is read by this
        // call too: refused while another call changes it, else recorded as used (a freed
        // one is gone from the table: the object keeps its own reference).
        const std::vector<const void*> held = HeldClosure(t, handle, e);
        for (const void* h : held)
        {
            const HandleEntry& other = t.kinds.find(h)->second;
            if (CutOffFrom(other, false)) return LookUp::kCutOff;
            if (other.changer != nullptr && other.changer != scope) return LookUp::kBusy;
        }
        if (change && !Changes(*scope, handle))
        {
            try
            {
                if (scope->fChanged == nullptr) scope->fChanged = new std::vector<const void*>();
                scope->fChanged->push_back(handle);
            }
            catch (...)
            {
                return LookUp::kBusy;
            }
            ++e.changes;
        }
        if (!mine)
        {
            if (!Add(*scope, handle)) return change ? LookUp::kBusy : LookUp::kLive;
            ++e.uses;
        }
        if (change) e.changer = scope;
        for (const void* h : held)
        {
            if (Holds(*scope, h)) continue;
            if (Add(*scope, h)) ++t.kinds.find(h)->second.uses;
        }
        return LookUp::kLive;
    }
    // A handle freed while this call was using it: the call looks it up again as it did
    // before the free, as if the free came after it; any call that had not looked it up
    // before the free (one started since, a callback's own) is refused.
    static LookUp UseFreed(HandleTable& t, const void* handle, KvHandleKind kind)
    {
        const auto f = t.freed.find(handle);
        if (f == t.freed.end() || f->second.kind != kind || tScope == nullptr ||
            !Holds(*tScope, handle))
            return LookUp::kNone;
        return LookUp::kLive;
    }
};

namespace
{
void HandlesInChild(void* table)
{
    HandleTable& t = *static_cast<HandleTable*>(table);
    ::new (static_cast<void*>(&t.mutex)) std::mutex();
    KvHandleUses::KeepThisThreadsCalls(t);
}

KvString InUseMessage(LookUp found, KvHandleKind kind, const char* who)
{
    if (found == LookUp::kCutOff)
        return KvString::printf("%s: the %s handle was being changed by a call on another thread "
                                "when the process forked; that call never ends in this process, "
                                "and the handle stays as it left it (it may be freed)",
                                who != nullptr ? who : "KvKaleidon", KvHandleKindName(kind));
    return KvString::printf("%s: the %s handle is in use by a running call (a callback of a "
                            "call on it, or a call on another thread)",
                            who != nullptr ? who : "KvKaleidon", KvHandleKindName(kind));
}
} // namespace

void KvAddHandle(const void* handle, KvHandleKind kind, size_t size)
{
    if (handle == nullptr) return;
    HandleTable& t = Handles();
    const KvForkLockGuard<std::mutex> lock(t.mutex);
    const uintptr_t start = reinterpret_cast<uintptr_t>(handle);
    if (size > 0)
        t.extents[start] = start + size;
    else
        t.extents.erase(start);
    t.kinds[handle] = HandleEntry{.kind = kind};
}

void KvSetHeldHandles(const void* handle, KvHandleKind kind, std::vector<const void*> held)
{
    HandleTable& t = Handles();
    const KvForkLockGuard<std::mutex> lock(t.mutex);
    const auto it = t.kinds.find(handle);
    if (it == t.kinds.end() || it->second.kind != kind) return;
    it->second.held = std::move(held);
}

bool KvRemoveHandle(const void* handle, KvHandleKind kind)
{
    HandleTable& t = Handles();
    const KvForkLockGuard<std::mutex> lock(t.mutex);
    const auto it = t.kinds.find(handle);
    if (it == t.kinds.end() || it->second.kind != kind) return false;
    t.kinds.erase(it);
    t.extents.erase(reinterpret_cast<uintptr_t>(handle));
    return true;
}

bool KvIsHandle(const void* handle, KvHandleKind kind)
{
    const LookUp found = KvHandleUses::Use(handle, kind, false);
    if (found == LookUp::kBusy || found == LookUp::kCutOff)
    {
        try
        {
            // Recorded as the last error; the caller answers 3 as for no handle.
            (void)KvError(3, InUseMessage(found, kind, "KvKaleidon").c_str(), "KvKaleidon",
                          __LINE__);
        }
        catch (...)
        {
        }
    }
    return found == LookUp::kLive;
}

bool KvFindObjectHandle(const void* address, KvHandleKind* kind)
{
    return KvFindObjectHandle(address, 1, kind);
}

bool KvFindObjectHandle(const void* address, size_t length, KvHandleKind* kind)
{
    if (address == nullptr) return false;
    HandleTable& t = Handles();
    const KvForkLockGuard<std::mutex> lock(t.mutex);
    KvHandleKind found;
    if (const auto it = t.kinds.find(address); it != t.kinds.end())
        found = it->second.kind;
    else if (const auto f = t.freed.find(address); f != t.freed.end())
        found = f->second.kind;
    else
    {
        // A place that starts inside an object, or runs into one, is that object's memory
        // all the same. The objects do not overlap: the last one starting before the
        // place's end is the only one to look at.
        const uintptr_t first = reinterpret_cast<uintptr_t>(address);
        const uintptr_t end =
            length > UINTPTR_MAX - first ? UINTPTR_MAX : first + std::max<size_t>(length, 1);
        auto e = t.extents.lower_bound(end);
        if (e == t.extents.begin()) return false;
        --e;
        if (e->second <= first) return false;
        const void* handle = reinterpret_cast<const void*>(e->first);
        if (const auto it = t.kinds.find(handle); it != t.kinds.end())
            found = it->second.kind;
        else if (const auto f = t.freed.find(handle); f != t.freed.end())
            found = f->second.kind;
        else
            return false;
    }
    if (found == KvHandleKind::kMemory) return false;
    if (kind != nullptr) *kind = found;
    return true;
}

long KvRefuseHandleOutput(const void* out, const char* who, const char* argument, size_t length)
{
    KvHandleKind kind;
    if (!KvFindObjectHandle(out, length, &kind)) return 0;
    return KvArgError(KvString::printf("%s: %s is a %s handle, not a buffer to write into; "
                                       "nothing written",
                                       who, argument, KvHandleKindName(kind))
                          .c_str());
}

long KvRefuseHandleInput(const void* in, const char* who, const char* argument, size_t length)
{
    KvHandleKind kind;
    if (!KvFindObjectHandle(in, length, &kind)) return 0;
    return KvArgError(KvString::printf("%s: %s is a %s handle, not data; nothing read", who,
                                       argument, KvHandleKindName(kind))
                          .c_str());
}

void KvChangeHandle(const void* handle, KvHandleKind kind, const char* who)
{
    const LookUp found = KvHandleUses::Use(handle, kind, true);
    if (found == LookUp::kBusy || found == LookUp::kCutOff)
        throw KvError(3, InUseMessage(found, kind, who).c_str(), "KvKaleidon", __LINE__);
}

const char* KvHandleKindName(KvHandleKind kind)
{
    switch (kind)
    {
    case KvHandleKind::kTrafo: return "transform";
    case KvHandleKind::kProfiler: return "profiler";
    case KvHandleKind::kProfile: return "ICC profile";
    case KvHandleKind::kCorrection: return "correction";
    case KvHandleKind::kFileSpec: return "file";
    case KvHandleKind::kMemory: return "memory block";
    }
    return "unknown";
}

namespace
{
// Ends this thread's hold on the handles its calls freed and drops what no call uses any
// more: when the outermost call of the thread ends (a drop may make and end calls again).
void RunDeferredFrees() noexcept
{
    while (tFreedHere != nullptr || tReady != nullptr)
    {
        if (tFreedHere != nullptr)
        {
            std::vector<const void*>* held = tFreedHere;
            tFreedHere = nullptr;
            {
                HandleTable& t = Handles();
                const KvForkLockGuard<std::mutex> lock(t.mutex);
                for (const void* h : *held)
                {
                    const auto f = t.freed.find(h);
                    if (f != t.freed.end()) EndFreedUse(t, f);
                }
            }
            delete held;
        }
        std::vector<DeferredFree>* frees = tReady;
        tReady = nullptr;
        if (frees == nullptr) continue;
        for (const DeferredFree& f : *frees)
        {
            try
            {
                f.drop(f.handle);
            }
            catch (...)
            {
                // Freeing answers nothing; a failing destructor must not stop the others.
            }
        }
        delete frees;
    }
}
} // namespace

KvCallScope::KvCallScope() noexcept : fOuter(tScope)
{
    ++tCallDepth;
    tScope = this;
}

KvCallScope::~KvCallScope()
{
    KvHandleUses::ReleaseAll(*this);
    tScope = fOuter;
    if (--tCallDepth == 0) RunDeferredFrees();
}

bool KvReleaseHandle(void* handle, KvHandleKind kind, void (*drop)(void*))
{
    if (handle == nullptr) return false;
    // Freed by a call in progress on this thread (a callback of it): held until the
    // outermost call ends, as that call may use the object without having looked it up.
    bool holdHere = tCallDepth > 0;
    if (holdHere)
    {
        try
        {
            if (tFreedHere == nullptr) tFreedHere = new std::vector<const void*>();
            tFreedHere->reserve(tFreedHere->size() + 1);
        }
        catch (...)
        {
            holdHere = false;
        }
    }
    {
        HandleTable& t = Handles();
        const KvForkLockGuard<std::mutex> lock(t.mutex);
        const auto it = t.kinds.find(handle);
        if (it == t.kinds.end() || it->second.kind != kind) return false;
        // Calls that looked the handle up, on any thread, keep its object until they end.
        const int uses = it->second.uses + (holdHere ? 1 : 0);
        t.kinds.erase(it);
        if (uses > 0)
        {
            try
            {
                t.freed.emplace(handle, FreedHandle{kind, uses, drop});
            }
            catch (...)
            {
                // No memory to note the free: the object leaks rather than being dropped
                // under a running call.
                return true;
            }
            if (holdHere) tFreedHere->push_back(handle);
            return true;
        }
        t.extents.erase(reinterpret_cast<uintptr_t>(handle));
    }
    drop(handle);
    return true;
}

void KvCheckHandle(const void* handle, KvHandleKind kind, const char* who)
{
    const LookUp found = KvHandleUses::Use(handle, kind, false);
    if (found == LookUp::kLive) return;
    if (found == LookUp::kBusy || found == LookUp::kCutOff)
        throw KvError(3, InUseMessage(found, kind, who).c_str(), "KvKaleidon", __LINE__);
    const KvString message =
        KvString::printf("%s: %s is no live %s handle", who != nullptr ? who : "KvKaleidon",
                         handle == nullptr ? "null" : "the handle", KvHandleKindName(kind));
    throw KvError(3, message.c_str(), "KvKaleidon", __LINE__);
}

void KvRethrowNamed(const KvError& error, const char* who)
{
    const char* message = error.GetMessage();
    if (message != nullptr && *message != 0) throw error;
    const char* file = error.GetFile();
    throw KvError(error.GetErr(),
                  KvString::printf("%s: %s without a message (%s, line %d)", who,
                                   error.GetErrName(), file != nullptr ? file : "unknown file",
                                   error.GetLine())
                      .c_str(),
                  file, error.GetLine(), error.GetFlags());
}

long KvArgError(const char* what)
{
    return static_cast<long>(KvError(3, what, "KvKaleidon", __LINE__).GetErr());
}

long KvForeignError(const std::exception* e)
{
    try
    {
        const bool memory = e != nullptr && dynamic_cast<const std::bad_alloc*>(e) != nullptr;
        const unsigned long code = memory ? 4 : 2;
        return static_cast<long>(
            KvError(code, e != nullptr ? e->what() : "unknown exception", "KvKaleidon", __LINE__)
                .GetErr());
    }
    catch (...)
    {
        return 4; // not even the error could be built
    }
}

// The last error's text is copied out of a copy of the error, so the text stays valid
// while it is copied even when another error is recorded meanwhile.
extern "C" long KvKaleidonGetInfo(const char* key, char* buf, int len)
{
    if (key == nullptr || buf == nullptr) return 3;
    if (const long r = KvRefuseHandleOutput(buf, "KvKaleidonGetInfo", "buf",
                                            len > 0 ? static_cast<size_t>(len) : 1))
        return r;
    return KvCallFrame(
        [&]() -> long
        {
            KvError last;
            const char* text = nullptr;
            if (std::strcmp(key, "Version") == 0)
                text = KvKaleidonVersion();
            else if (std::strcmp(key, "LastErrorString") == 0 || std::strcmp(key, "Error") == 0)
            {
                last = KvGetLastError();
                text = last.what();
            }
            // The error of the calling thread's last failed call (the process-wide one
            // above may be another thread's by the time it is read).
            else if (std::strcmp(key, "ThreadError") == 0)
                text = KvThreadErrorText();
            if (len <= 0) return 6;
            if (text == nullptr) return 9;
            const size_t n = std::strlen(text);
            if (n >= static_cast<size_t>(len)) return 6;
            std::memcpy(buf, text, n + 1);
            return 0;
        });
}

extern "C" long KvKaleidonSetOption(const char* key, const char* value)
{
    if (key == nullptr) return KvArgError("KvKaleidonSetOption: no key");
    return KvCallFrame(
        [&]() -> long
        {
            const KvString v(value != nullptr ? value : "");
            // A setting's value is checked against its row before anything changes.
            KvString message;
            if (KvCheckOption(key, v, &message, kOptGlobal) != 0)
                throw KvError(3, message.c_str(), "KvKaleidon", __LINE__);
            if (std::strcmp(key, "OOGColor") == 0 || std::strcmp(key, "OOGLimit") == 0 ||
                std::strcmp(key, "OOGMethod") == 0)
            {
                KvGlobalData::SetString(key, v);
                return 0;
            }
            if (std::strcmp(key, "CustomRendering1MergeAbsoluteRelative") == 0 ||
                std::strcmp(key, "CustomRendering1ScaleLuminance") == 0)
            {
                KvGlobalData::SetInt("CustomIntent0/mode", key[16] == 'M' ? 0 : 1);
                KvGlobalData::SetString("CustomIntent0/factor", v);
                return 0;
            }
            if (std::strcmp(key, "DensityMode") == 0)
            {
                for (int mode = 0; mode <= 5; ++mode)
                {
                    const char* name = KvSpectralConversion::GetDensityModeName(mode);
                    if (std::strncmp(v.c_str(), name, std::strlen(name)) == 0)
                    {
                        KvSpectralConversion::SetDensityMode(mode);
                        return 0;
                    }
                }
                KvString names;
                for (int mode = 0; mode <= 5; ++mode)
                    names += KvString::printf("%s\"%s\"", mode > 0 ? ", " : "",
                                              KvSpectralConversion::GetDensityModeName(mode));
                throw KvError(3,
                              KvString::printf("DensityMode: \"%s\" begins with none of "
                                               "the density modes %s",
                                               KvEchoText(v).c_str(), names.c_str())
                                  .c_str(),
                              "KvKaleidon", __LINE__);
            }
            // Refused with words: the error left behind would otherwise be an earlier
            // call's, or "No Error".
            throw KvError(3,
                          KvString::printf("KvKaleidonSetOption: \"%s\" is no setting (the "
                                           "settings are OOGColor, OOGLimit, OOGMethod, "
                                           "CustomRendering1MergeAbsoluteRelative, "
                                           "CustomRendering1ScaleLuminance and DensityMode)",
                                           KvEchoText(key, 100).c_str())
                              .c_str(),
                          "KvKaleidon", __LINE__);
        });
}

extern "C" void* KvNewMemory(long size)
{
    if (size < 0)
    {
        // Null, and the last error says why.
        KvArgError(KvString::printf("KvNewMemory: a size of %ld bytes is below 0", size).c_str());
        return nullptr;
    }
    return KvQuietFrame<void*>(
        nullptr,
        [&]
        {
            // A block beyond the machine's memory and swap is refused as the system refuses
            // it (one allocation of more than both can never be backed), before any
            // allocator is asked: null, and the last error names the size.
            struct sysinfo info = {};
            if (sysinfo(&info) == 0)
            {
                const unsigned long long unit = info.mem_unit > 0 ? info.mem_unit : 1;
                const unsigned long long most = (static_cast<unsigned long long>(info.totalram) +
                                                 static_cast<unsigned long long>(info.totalswap)) *
                                                unit;
                if (most > 0 && static_cast<unsigned long long>(size) > most)
                    throw KvError(4,
                                  KvString::printf("KvNewMemory: a block of %ld bytes is more than "
                                                   "the machine's memory and swap (%llu bytes)",
                                                   size, most)
                                      .c_str(),
                                  "KvKaleidon", __LINE__);
            }
            void* block = nullptr;
            try
            {
                block = KvAlloc(static_cast<unsigned long>(size));
            }
            catch (const std::bad_alloc&)
            {
                throw KvError(4,
                              KvString::printf("KvNewMemory: no block of %ld bytes could be "
                                               "allocated",
                                               size)
                                  .c_str(),
                              "KvKaleidon", __LINE__);
            }
            KvAddHandle(block, KvHandleKind::kMemory);
            return block;
        });
}

extern "C" void KvFreeMemory(void* block)
{
    // A block freed before, or anything the interface did not hand out, is left alone.
    KvReleaseHandle(block, KvHandleKind::kMemory, [](void* b) { KvFree(b); });
}
