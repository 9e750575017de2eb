#pragma once

// The process-wide locks of the engine, known to fork(): every one is registered here
// when it is made. Before a fork the forking thread takes all of them, in ascending
// rank (the order in which the engine nests them: a lock taken while another is held
// has the higher rank); afterwards the parent releases them and the child gets them
// fresh and free, so that a child never waits for a lock that another thread of the
// parent held at the fork. The locks that only guard the first build of a table
// (KvBuildOnce) are not taken: the child finds them free, and a table a parent thread
// was still building is built again in the child.
//
// A new process-wide lock is registered where it is made (once, before anyone can hold
// it), with a rank from the list below or between two of them. Registration never waits;
// a lock registered while a fork waits for the locks it took (made on first use on
// another thread, which may hold it by then) is taken by that fork too: it lets all go
// and takes the longer list again.
//
// No lock a fork takes is held across a call that may wait without limit on something
// outside the process: a write or read on a pipe, socket or terminal, a connection to a
// server, a scan of a folder that may be on the network. A fork waits as long as that
// call, also one made by a thread that never calls the engine. Such a call is made
// outside the lock and its result published under it (a second result that lost the race
// is dropped), or the lock is registered without take and release (never taken before
// a fork) and made anew in the child, as the debug stream's lock, when its holder leaves
// nothing half done that the child could see. Calls that must still run one at a time
// (those into the display services, the scans of the profile folders) hold a lock the
// fork only tries (KvRegisterForkTriedMutex): the fork never waits for it, and a child
// whose fork did not get it leaves alone what it guards (the display services answer no
// display there, the profile folders are looked for anew). An error raised while such a
// lock is held is traced, a write to standard error: it is raised after the lock is let
// go. An error raised while a lock a fork takes is held is traced too, and its trace is
// kept back: every registered lock is taken through a guard (KvForkLockGuard,
// KvForkSpinLock, KvAutoMutex, or KvForkLockHeld beside a take of another kind) that
// counts the registered locks the thread holds, and a debug write made while that count
// is above 0 goes to a bounded buffer of the thread's own (KvTools/KvDebug.h), written
// out, in order, when the thread lets its last registered lock go. So no write to
// standard error is ever made by a thread that holds a lock a fork takes. A new lock site
// of a registered lock uses one of these guards. Not kept yet: the libc gate is held
// across the lookup of the user's entry, which a name service on the network may hold
// (the gate must keep every engine thread out of the name-service functions at a fork,
// and the lookup is made once per process); the loader's across dlopen (a module's
// start-up code).

#include <mutex>

#include "KvSystem/KvSpinLock.h"

// Ranks, outermost first.
enum KvForkLockRank
{
    kKvForkRankLoader = 50,          // the dynamic loader (KvLoaderLock): a module's start-up
                                     // code may take any other lock
    kKvForkRankTrafoCache = 100,     // cache of spot-colour transforms (builds transforms)
    kKvForkRankProfileList = 110,    // installed profile list (the list; never held across a
                                     // scan or a read of a profile)
    kKvForkRankMonitors = 120,       // the display manager's list (KvMonitorMgr; never held
                                     // across a call into the display services)
    kKvForkRankTagOrder = 300,       // byte order of ICC tag data
    kKvForkRankSpectral = 310,       // the default spectral reconstruction
    // Leaves: nothing but memory, errors and traces is taken while they are held.
    kKvForkRankGlobalData = 600,     // engine settings (KvGlobalData)
    kKvForkRankTagRegistry = 610,    // ICC tag types
    kKvForkRankLutLayout = 620,      // kept layouts of LUT tags
    kKvForkRankChartRegistry = 630,  // chart file readers and writers, CGATS field types
    kKvForkRankCHandles = 700,       // C interface: handle table
    kKvForkRankCState = 710,         // C interface: display IDs, last error string
    kKvForkRankLeaf = 740,           // small caches and generators behind a spin lock
    kKvForkRankParallelPool = 760,   // the parallel loop's workers
    kKvForkRankCrypto = 780,         // the crypto library (KvCryptoLock)
    kKvForkRankLibc = 800,           // libc calls that take a lock of libc's own (KvLibcLock)
    kKvForkRankSemaphore = 890,      // semaphores of KvNewSharedSemaphore (the host's debug
                                     // semaphore: held across a trace's write): never taken,
                                     // made anew in the child with all their units
    kKvForkRankLastError = 900,      // the engine's last error
    kKvForkRankDebugStream = 950,    // the debug output stream: never taken (held across
                                     // the write to standard error), made anew in the child
    // Only tried (KvRegisterForkTriedMutex), after every lock that is taken: a fork that
    // gets one waits for nothing more. Both are taken outside every other lock.
    kKvForkRankDisplayCalls = 960,   // calls into the display services (KvMonitorMgr)
    kKvForkRankProfileScan = 965,    // scans of the profile folders (KvProfileListMgr)
    kKvForkRankThreadCount = 990     // no lock: the count of the process's threads, read last
                                     // (KvLibrary::LoaderUsable)
};

// A lock of any kind: take and release are called around fork() in the parent;
// inChild makes it free in the child (the only thread there is the one that forked).
void KvRegisterForkLock(int rank, void* lock, void (*take)(void*), void (*release)(void*),
                        void (*inChild)(void*));

// Withdraws a registered lock before it is freed; never waits. Returns true when a fork in
// progress holds the lock: that fork then frees it with destroy once it is done (the
// caller must not free it); false: the caller frees it now.
bool KvUnregisterForkLock(void* lock, void (*destroy)(void*) = nullptr);

void KvRegisterForkMutex(std::mutex& mutex, int rank);
void KvRegisterForkMutex(std::recursive_mutex& mutex, int rank);
// A mutex made by KvNewMutex.
void KvRegisterForkMutexHandle(void* mutex, int rank);
// A mutex held across calls that may wait without limit on the outside and that must run
// one at a time: a fork only tries it (it never waits) and holds it when it got it; the
// child finds it free. inChild (may be null) runs in the child with whether the fork held
// it: false when another thread of the parent may have been inside the calls at the fork,
// and the child must then leave alone what they were changing.
void KvRegisterForkTriedMutex(std::recursive_mutex& mutex, int rank, void (*inChild)(bool heldByFork));
// A spin-lock counter (KvSpinLock) of process-wide state: taken before a fork, so that the
// child finds what it guards whole. The spin locks of single objects (a lazily filled
// link, a shared profile's cache) are not registered: a child takes over one that a
// thread of the parent held (KvSpinLockTake).
void KvRegisterForkSpinLock(int* counter, int rank);
// A spin-lock counter that only guards the first build of a table: not taken before a
// fork, set free in the child. Only a counter of static storage is kept (KvBuildOnce
// passes every counter it is given).
void KvRegisterForkBuildLock(int* counter);

// How KvSpinLock takes and releases its counter (0 when free, else the stamp of the
// process whose thread holds it): a child of fork() takes over a lock that a thread of
// its parent held at the fork instead of waiting for it.
void KvSpinLockTake(int* counter, bool yield = true);
void KvSpinLockRelease(int* counter);

// The registered locks the calling thread holds, as counted by the guards below (the
// take of the fork handlers themselves is not counted). While it is above 0 the debug
// output keeps the thread's writes back; they are written when it returns to 0.
int KvForkLocksHeld();

// Counts one registered lock held by the calling thread for its lifetime: made before
// the lock is taken, gone after it is let go. Leave and Enter follow a lock let go and
// taken again in between (a unique_lock around a condition's wait); the last Leave writes
// out what the debug output kept back.
class KvForkLockHeld
{
public:
    KvForkLockHeld() { Enter(); }
    ~KvForkLockHeld()
    {
        if (fHeld) Leave();
    }
    void Enter();
    void Leave();

    KvForkLockHeld(const KvForkLockHeld&) = delete;
    KvForkLockHeld& operator=(const KvForkLockHeld&) = delete;

private:
    bool fHeld = false;
};

// std::lock_guard for a registered mutex: counted before it is taken, until after it is
// let go.
template <class Mutex> class KvForkLockGuard
{
public:
    explicit KvForkLockGuard(Mutex& mutex) : fMutex(mutex) { fMutex.lock(); }
    ~KvForkLockGuard() { fMutex.unlock(); }

    KvForkLockGuard(const KvForkLockGuard&) = delete;
    KvForkLockGuard& operator=(const KvForkLockGuard&) = delete;

private:
    KvForkLockHeld fHeld; // first: counted before the take, until after the release
    Mutex& fMutex;
};

// KvSpinLock on a registered counter (KvRegisterForkSpinLock), counted.
class KvForkSpinLock
{
public:
    explicit KvForkSpinLock(int* counter, bool yield = true) : fLock(counter, yield) {}

private:
    KvForkLockHeld fHeld; // first: counted before the take, until after the release
    KvSpinLock fLock;
};

// Held around every call of the engine into libc that takes a lock libc does not make
// free in a forked child (localtime_r, gmtime_r and the rest of the time-zone functions,
// setenv): taken before a fork, so that no engine thread is inside such a call then.
// A leaf: nothing else is taken while it is held.
std::mutex& KvLibcLock();

// Library gates. A library the engine calls that keeps process-wide locks of its own and
// does not free them in a forked child is only called with its gate held; the gate is
// taken before a fork, so that no engine thread is inside the library then and a child
// finds the library's locks free. The libraries and what the engine does with each:
//   the crypto library (AES ciphers)             every call under KvCryptoLock (a leaf);
//                                                besides, a child's calls take no lock of
//                                                the library (a thread of the program's
//                                                own may hold one at the fork): the
//                                                library is started and the ciphers
//                                                fetched before every fork and kept, and
//                                                random bytes come from the kernel
//   the dynamic loader (dlopen, dlsym, dlclose)  every call under KvLoaderLock (outermost:
//                                                a module's start-up code runs inside);
//                                                besides, a child forked from a process
//                                                with other threads opens and closes no
//                                                library (KvLibrary::LoaderUsable): a
//                                                thread of the caller's own may be inside
//                                                dlopen or dlclose at the fork
//   libc: time zone, environment, user entries   every call under KvLibcLock; besides, a
//                                                forked child calls none of them: the
//                                                prepare step reads the offset of local
//                                                time (KvSystem) and the home folder of
//                                                the user's entry (Platform), and a
//                                                child uses what its parent read, since
//                                                a thread of the caller (not the
//                                                engine's) may hold libc's lock of them,
//                                                or a name service's, at the fork
//   libc: list of exit handlers (atexit)         only the parallel loop's pool registers
//                                                one; the pool is made before every fork,
//                                                never in a child
//   libc: uselocale                              no lock (the thread's own locale); the C
//                                                locale is made once, in a static known to
//                                                fork (newlocale)
//   zlib, tinyxml2, libmd (MD5)                  no gate: state only in the caller's
//                                                stream, document or context; memory from
//                                                malloc, which libc makes safe across fork
//   Xlib, Xrandr                                 called only under the display services'
//                                                lock (kKvForkRankDisplayCalls), which a
//                                                fork only tries: a child whose fork did
//                                                not get it calls neither library
// libc's own fork frees its allocator, stdio and name-service database locks in the child,
// and of the loader's only the lock of dlopen itself (glibc 2.36), not the lock of the list
// of loaded objects, which a thread inside dlopen or dlclose may hold: hence the rule of the
// loader above. The engine calls no D-Bus client, no iconv, no gettext or
// strerror (message catalogues), no random/rand, syslog, popen or system, no host or
// service lookup, and no Qt: locks of libc's own that a child would not find free.
std::mutex& KvCryptoLock();
std::recursive_mutex& KvLoaderLock();

// A lazily built object of static storage (a function-local static with dynamic
// initialisation): its getter is called before every fork, before any lock is taken, so
// that a build in progress on another thread is finished first and none is in progress
// at the fork (a child would wait for ever on the compiler's guard of it). Registered
// from a namespace-scope constant beside the getter:
//     const bool kTheCacheBeforeFork = KvRegisterForkStatic([] { (void)TheCache(); });
bool KvRegisterForkStatic(void (*getter)());

// The number of locks registered and not withdrawn (for tests).
int KvForkLockCount();

// Installs fork handlers (pthread_atfork's three steps) that stay for the life of the
// process. The C library withdraws the handlers a library registered with pthread_atfork
// when it finalises that library at exit (glibc: __cxa_finalize of the library's handle);
// a thread still running then, or an exit handler that runs after the finalisation,
// may fork after it, and its child would find held every lock another thread of the
// parent held at the fork. These are registered for no library and are never withdrawn;
// the engine's library is never unloaded (linked with -z nodelete), so the code they
// point to stays. Every fork handler of the engine is installed through here.
bool KvInstallForkHandlers(void (*prepare)(), void (*parent)(), void (*child)());
