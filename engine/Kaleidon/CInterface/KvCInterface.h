// What the functions of the C interface share inside the engine: the frame that turns
// every failure into a result code, the transform handle class, the internal copy of
// a file handle and the engine's version text. Not for callers of the interface
// (they include KvKaleidon.h only).
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <vector>

#include "KvCore/KvError.h"
#include "KvCore/KvThreadError.h"
#include "KvData/KvSmartPtr.h"
#include "KvMath/KvTrafo.h"

class KvFileSpec;
class KvICCProfile;
class KvString;

// The engine's version text.
const char* KvKaleidonVersion();

// A missing argument: built as an engine error of code 3 at the caller's place (so it
// is traced and becomes the engine's last error) and answered as its code.
long KvArgError(const char* what);

// Any failure that is not an engine error, as a code: exhausted memory 4
// (MemFullErr), anything else 2 (UnexpectedErr). Built as an engine error too, so
// its text can be read back.
long KvForeignError(const std::exception* e);

// The codes of the interface's arguments. A rendering intent: 0 to 30, optionally with
// the out-of-gamut marking flag 0x40 (any other number would silently become absolute
// colorimetric). A link mode: 0 to 18.
bool KvIsRenderingCode(int intent);
bool KvIsLinkMode(int mode);
// 0 for a code of its kind, else KvArgError naming who, the argument and its value.
long KvRefuseRenderingCode(int intent, const char* who, const char* argument);
long KvRefuseLinkMode(int mode, const char* who, const char* argument);

// The live handles of the interface by kind, so that a handle of another kind, a freed
// handle or an address the interface never handed out is refused with 3 instead of being
// used as the wrong object. Every creating function records its handle, every freeing
// function forgets it (a second free finds nothing and does nothing). The table's lock is
// a plain mutex held only for a lookup.
enum class KvHandleKind
{
    kTrafo,      // transform, linearization, link and exception handles (KvKDNTrafo)
    kProfiler,   // profiler and mix profiler handles (QuillProfiler)
    kProfile,    // ICC profile handles (KvICCProfile)
    kCorrection, // correction sessions (KDNMeasurementCorrection)
    kFileSpec,   // file handles (KvFileSpec)
    kMemory,     // memory blocks from KvNewMemory
};
// size: the bytes of the object from the handle on, for KvFindObjectHandle to tell places
// inside it (0: only the handle's own address).
void KvAddHandle(const void* handle, KvHandleKind kind, size_t size = 0);
// The handles whose objects the object behind handle holds by reference or points into
// from now on (replacing those given before; a new handle holds none): the transform
// handles of a multi-channel link or a profiler's model, the profile handles a transform
// was made from. Every call that uses the handle uses them too, so a change of one of them
// (KvChangeHandle) is refused while that call runs, and the call is refused while another
// call changes one of them. Holds reach through: what a held handle holds (the members of
// a multi-channel link held as a profiler's model) is used as well, each once, whatever
// cycles the holds make. A held handle that is freed is no longer held.
void KvSetHeldHandles(const void* handle, KvHandleKind kind, std::vector<const void*> held);
// Forgets the handle; false when it was no live handle of that kind.
bool KvRemoveHandle(const void* handle, KvHandleKind kind);
bool KvIsHandle(const void* handle, KvHandleKind kind);
// The kind of the object behind an address that is a handle the table holds, or lies
// inside the object behind one (live, or freed while a call still uses its object), for a
// function that writes into a record the caller gives: such an address is an engine
// object, never the caller's record. False for any other address. Memory blocks are the
// caller's to fill and are never reported.
bool KvFindObjectHandle(const void* address, KvHandleKind* kind);
// The same for length bytes from address: true when any of them lies in a handle's object.
bool KvFindObjectHandle(const void* address, size_t length, KvHandleKind* kind);
// 0 when out, a place the caller gives who to write an answer into, is no handle's object
// (KvFindObjectHandle); else error 3 naming who, the argument and the handle's kind, for
// the caller to answer before anything is written: a handle given where a buffer belongs
// is never overwritten. length: the bytes the call writes from out, where it knows them
// (1: the first only); a place that starts in an object or runs into one is refused alike.
long KvRefuseHandleOutput(const void* out, const char* who, const char* argument,
                          size_t length = 1);
// The same for in, a place the caller gives who to read data from: 0 when none of the
// length bytes the call reads from it lies in a handle's object; else error 3 "<who>:
// <argument> is a <kind> handle, not data", for the caller to answer before anything is
// read (an engine object is never taken for the caller's values, nor read past its end).
// A length beyond the caller's own array stays the caller's fault: only the handles' objects
// are known here.
long KvRefuseHandleInput(const void* in, const char* who, const char* argument, size_t length = 1);
// A live handle of the kind, else error 3 naming who asked and the kind it expected
// (null included).
void KvCheckHandle(const void* handle, KvHandleKind kind, const char* who);
// The profile of a live profile handle that holds one (read or calculated: at least one
// tag), for a call that uses it (writes, checks, converts through it); a handle never read,
// or whose read failed before any tag (a bare header), is error 3 naming who asked, so
// that nothing is answered from a default header. A dead handle is KvCheckHandle's 3.
KvICCProfile& KvHeldProfile(void* handle, const char* who);
// The name of a kind for messages ("transform", "profiler", ...).
const char* KvHandleKindName(KvHandleKind kind);

// A call that changes the object behind a handle (rebuilds or loads it, reads into it,
// calculates into it, sets its data, name or options, runs a command on it) claims the
// handle for the rest of the call, exclusively: while any other call uses it (the call
// whose callback this call comes from, a call on another thread, or a call on a handle
// that holds it: KvSetHeldHandles), the change is error 3 naming the handle as in use by
// a running call, before any work, and the object is left as it was; and while the claim
// lasts, every other call that looks the handle up (KvIsHandle and the functions built on
// it, directly or through a handle that holds it) is refused the same way (KvIsHandle
// answers false, with that message recorded), callbacks of the changing call included.
// So no call ever reads an object while it is being replaced or changed in place, and a
// call that answered 0 read it wholly before or wholly after the change. Nothing waits:
// the table's lock is held only for the look-up. A null or dead handle is left to the
// caller's own checks (nothing is claimed).
void KvChangeHandle(const void* handle, KvHandleKind kind, const char* who);

// In a child of fork(), the only call in progress is one of the thread that forked; the
// others' uses end there. A handle that a call of another thread was changing at the fork
// stays as that call left it, perhaps half changed: the child may free it, but any other
// use is refused with 3, naming the change cut off by the fork.

// Frees a handle through the table: forgets it at once (from now on a call that looks it
// up is refused with 3, and a second free does nothing) and runs drop on it when no call
// that looked it up before the free is running any more, on any thread: at once when none
// is, else at the end of the last of them (of its thread's outermost call). A call that
// looked the handle up before the free uses it to its end, its own later look-ups
// included. While a call of the interface is in progress on the freeing thread (a
// callback of that call freeing a handle the call may still use), the drop also waits
// for that thread's outermost call to end. Nothing waits for a running call: no lock is
// held while a call runs. False when it was no live handle of that kind: nothing is done.
bool KvReleaseHandle(void* handle, KvHandleKind kind, void (*drop)(void*));

// One call of the interface in progress on this thread: the frames below hold one, so
// every object behind a handle a call was given stays alive until the call has ended,
// whichever thread frees the handle meanwhile. It holds the handles the call looked up
// or claimed (KvChangeHandle) and gives them back when it ends; the outermost scope of a
// thread drops the objects of freed handles no call uses any more.
class KvCallScope
{
public:
    KvCallScope() noexcept;
    ~KvCallScope();
    KvCallScope(const KvCallScope&) = delete;
    KvCallScope& operator=(const KvCallScope&) = delete;

private:
    friend struct KvHandleUses;
    static constexpr int kHeld = 6;
    KvCallScope* fOuter;
    const void* fHeld[kHeld] = {};
    int fCount = 0;
    std::vector<const void*>* fMore = nullptr; // beyond kHeld handles
    // The handles the call claimed for a change (KvChangeHandle), each once.
    std::vector<const void*>* fChanged = nullptr;
};

// A grid size (points per channel) that fits the link's input channels: at most as many
// table nodes as 129 points on three channels, else 3 before any table work; grid types
// (0 and below) pass. Every function that builds a link checks its grid here.
void KvCheckLinkGrid(int grid, int channels, const char* who);

// A link's grid order as the C interface takes it: 1 to 6 (2^n + 1 points, at most 65) or
// a grid policy (0, -1, -2, -4, -5, -6). Anything else is 3 naming who, the argument
// (argument, "gridOrder" or "gridOrders[2]") and its value, before any work.
void KvCheckGridOrder(int order, const char* who, const char* argument);

// The frame of a function that returns a code: runs op (which returns a long) and
// turns whatever it throws into a code; nothing crosses the C boundary.
template <class Op> long KvCallFrame(Op&& op) noexcept
{
    const KvCallScope scope;
    try
    {
        return op();
    }
    catch (const KvError& e)
    {
        // Built on a worker of a parallel slice, the error is this thread's only now.
        KvSetThreadError(e);
        return static_cast<long>(e.GetErr());
    }
    catch (const std::exception& e)
    {
        return KvForeignError(&e);
    }
    catch (...)
    {
        return KvForeignError(nullptr);
    }
}

// An engine error without a message (an index or range check deep in a builder) is
// built again with one that names the call, the error and where it was raised, so that
// the last error a caller reads back says what failed; thrown either way.
[[noreturn]] void KvRethrowNamed(const KvError& error, const char* who);

// KvCallFrame for a call that runs a builder: an error without a message is named by
// the call (KvRethrowNamed) before it becomes the code.
template <class Op> long KvNamedCallFrame(const char* who, Op&& op) noexcept
{
    return KvCallFrame(
        [&]() -> long
        {
            try
            {
                return op();
            }
            catch (const KvError& e)
            {
                KvRethrowNamed(e, who);
            }
        });
}

// The frame of a creating function or of one without a result: any failure gives
// fallback, and is recorded as KvCallFrame records it: an engine error as this thread's
// last error, anything else (an allocation that failed: 4) by KvForeignError, so that the
// last error says why the call gave nothing rather than holding an earlier call's text.
template <class T, class Op> T KvQuietFrame(T fallback, Op&& op) noexcept
{
    const KvCallScope scope;
    try
    {
        return op();
    }
    catch (const KvError& e)
    {
        KvSetThreadError(e);
        return fallback;
    }
    catch (const std::exception& e)
    {
        KvForeignError(&e);
        return fallback;
    }
    catch (...)
    {
        KvForeignError(nullptr);
        return fallback;
    }
}

// The transform handle: one smart pointer holding an engine transform. Transform,
// linearization and link handles are all of this class, told apart by the class name
// of the held transform.
class KvKDNTrafo
{
public:
    KvKDNTrafo() = default;
    virtual ~KvKDNTrafo() = default;
    KvKDNTrafo(const KvKDNTrafo&) = delete;
    KvKDNTrafo& operator=(const KvKDNTrafo&) = delete;

    // A new handle holding trafo (owned: the caller's reference passes to the handle;
    // else the handle adds its own). A null transform gives null and creates nothing;
    // with owned, a failure to make the handle releases the transform.
    static void* NewTrafoRef(KvTrafo* trafo, bool owned);
    // Deletes the handle (releasing its reference); null is ignored.
    static void DeleteTrafoRef(void* handle);
    // The held transform (class null) or its Cast(className); null for a null handle.
    static KvTrafo* GetTrafo(void* handle, const char* className);
    // The transform a live transform handle holds, else error 3 naming who asked (a null,
    // freed or foreign handle, or one whose transform converts nothing:
    // RefuseConvertingNothing) or 45 (a fresh handle, which holds no transform).
    static KvTrafo* HeldTrafo(void* handle, const char* who);
    // Error 3 naming who asked for a transform without channels on either side: a link
    // never baked or loaded, a multi-channel link never filled. Every call that converts
    // through a transform, wraps it, bakes it or hands it on refuses it so at once, not
    // with a failure of the first conversion. A null transform passes.
    static void RefuseConvertingNothing(KvTrafo* trafo, const char* who);
    // The transform of the class className (a link, a linearization, a multi-channel link:
    // expected) that a live transform handle holds, else error 3 naming who asked: a null,
    // freed or foreign handle, one in use by a running call (KvCheckHandle's message), or
    // one that holds something else (named, with the function that makes one, make).
    static KvTrafo* HeldTrafoOf(void* handle, const char* className, const char* expected,
                                const char* make, const char* who);
    // What a handle's transform is, for messages: "a link", "a linearization", ...
    static KvString Describe(KvTrafo* trafo);
    // True for the bare transform a fresh transform handle holds: it converts nothing.
    static bool IsEmpty(const KvTrafo& trafo);
    // Replaces the held transform; a null handle is ignored.
    static void SetTrafo(void* handle, KvTrafo* trafo, bool owned);

private:
    KvSmartPtr<KvTrafo> fTrafo;
};

// The copy through which the profiler functions read a file handle: only the
// path, the type code derived anew from its extension; a null handle gives an empty
// file name, a freed or foreign one error 3 naming who asked.
KvFileSpec KvFileSpecRef2KvFileSpec(KvFileSpec* handle, const char* who);
// The file behind a live file handle, else error 3 naming who asked (null included).
const KvFileSpec& KvFileOf(KvFileSpec* handle, const char* who);

// The profile's characterization text ('targ') written as the whole file, empty without
// one: what KvWriteProfile writes for a text file, also for profiles of the engine's own.
void KvWriteCharacterizationText(KvICCProfile& profile, const KvFileSpec& file);

// The "MntrID" a caller set on a profiler, carried over to the ICC profile handle that
// KvCalcProfile filled from it. KvWriteProfile makes a monitor profile a display's
// profile only with a value recorded here for that handle; reading into the handle,
// creating a handle at the same address and freeing it forget the entry.
void KvRecordCallerMntrID(const KvICCProfile* handle, const KvString& value);
void KvForgetCallerMntrID(const KvICCProfile* handle);
bool KvCallerMntrID(const KvICCProfile* handle, KvString& value);

// A custom transform's callback values leave the engine (KvDoTrafo) or become a link's
// tables (KvColorTrafo2Link, KvDLTrafos2MCLink), the transform alone or inside another
// handle (an exception transform over it). While one of those calls holds this scope,
// every callback value on its thread is held to its destination colour type's range, with
// the data gate's margin of 0.01 % of it (KvError 10 naming the call, the callback, the
// channel and the value). A value that is no number is left to the finiteness checks of
// those steps; a destination of no colour type is not checked. The engine's own users of
// a callback (a printer model) keep their own gates.
class KvCallbackValuesRoad
{
public:
    explicit KvCallbackValuesRoad(const char* who) noexcept;
    ~KvCallbackValuesRoad();
    KvCallbackValuesRoad(const KvCallbackValuesRoad&) = delete;
    KvCallbackValuesRoad& operator=(const KvCallbackValuesRoad&) = delete;

private:
    const char* fOuter;
};
