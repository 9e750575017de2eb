#pragma once

// The process-wide locks of the framework, known to fork(): every one is registered here
// when it is made. Before a fork the forking thread takes all of them, in ascending rank
// (the order in which the framework nests them: a lock taken while another is held has
// the higher rank); afterwards the parent releases them and the child gets them fresh
// and free, so that a child never waits for a lock that another thread of its parent
// held at the fork. The framework does not link the engine: this registry is its own
// (a handler of pthread_atfork), with the engine's discipline.
//
// The settings gate: the preferences stores (QSettings) keep process-wide locks of Qt's
// own, so the framework uses them only with hvSettingsLock held; it is taken before a
// fork, so that no thread is inside a store then and a child finds Qt's locks free.

#include <mutex>

// Ranks, outermost first.
enum hvForkLockRank
{
    kHvForkRankInit = 50,      // the making of the framework object (Vtro_init)
    kHvForkRankSettings = 100, // the preferences stores (hvSettingsLock)
    kHvForkRankSession = 200,  // the proxy passwords of the session
    kHvForkRankLog = 900       // the error log (may be written while any other is held)
};

// Registers a lock of static storage (never destroyed), once, before anyone can hold it.
void hvRegisterForkMutex(std::mutex& mutex, int rank);
void hvRegisterForkMutex(std::recursive_mutex& mutex, int rank);

// Held around every use of a preferences store (QSettings); recursive.
std::recursive_mutex& hvSettingsLock();

// The number of locks registered (for tests).
int hvForkLockCount();

// Installs fork handlers (pthread_atfork's three steps) that stay for the life of the
// process: the C library withdraws those a library registered with pthread_atfork when it
// finalises that library at exit, and a fork made after that (by a thread still running,
// or a late exit handler) would take none of the framework's locks. These belong to no
// library; the framework's library is never unloaded (linked with -z nodelete). Every fork
// handler of the framework is installed through here.
bool hvInstallForkHandlers(void (*prepare)(), void (*parent)(), void (*child)());
