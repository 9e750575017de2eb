#pragma once

// The framework's edge at exit. exit() (and a return from main) destroys Qt's own objects
// of static storage (the settings' file cache and paths, the application's data), which
// the framework cannot keep as it keeps its own (hvNeverDestroyed), while another thread
// of the process may still be inside a framework call that uses them. So every call of
// the C interface that reaches Qt holds a pass of the exit gate, and a handler that exit
// runs before those destructors closes the gate: it waits until no other thread holds a
// pass, and a call that comes later on another thread waits for ever (the process ends
// around it). The exiting thread keeps passing: an exit handler of the caller's may
// still call the framework.
//
// exit runs its handlers and the destructors of statics in the reverse order of their
// making, so the handler is registered after Qt's objects are made: once the framework
// object is made (its settings, style and translators are then in use), and again when
// the first call of each kind has ended (a call makes some of Qt's objects on its first
// use). A forked child counts only the passes of its own thread.

enum hvExitCall
{
    kHvExitStyle,    // style and custom elements (the style files)
    kHvExitPrefs,    // the preferences stores (QSettings)
    kHvExitPaths,    // the preferences and contents folders
    kHvExitCallKinds
};

class hvExitPass
{
public:
    explicit hvExitPass(hvExitCall call);
    ~hvExitPass();
    hvExitPass(const hvExitPass&) = delete;
    hvExitPass& operator=(const hvExitPass&) = delete;

private:
    hvExitCall call_;
};

// Registers the gate's handler with exit (after Qt's objects of a call are made).
void hvArmExitGate();
