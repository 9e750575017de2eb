#pragma once

#include <atomic>

template <class T> class KvArray;
class KvDataBase;
class KvStream;
class KvString;

// Numbered debug channels. Text for an inactive channel is dropped at once; an active
// channel writes each text as one line (text plus a line feed, no prefix) to the
// debug output, by default standard error. At start only channels 0 ("General"),
// 1 ("Always on") and 3 ("Error") are active. Channel 3 receives the trace of every
// error built (KvError), channel 20 back traces.
enum
{
    kKvDebugChannelCount = 25,
    kKvDebugGeneral = 0,
    kKvDebugAlwaysOn = 1,
    kKvDebugAlwaysOff = 2,
    kKvDebugError = 3,
    kKvDebugDataBase = 6,
    kKvDebugStackTrace = 20,
};

// Channel 1 is always active, channel 2 never; others by their flag (false outside
// 0..24).
bool KvGetDebugActiveImpl(int channel);
// Sets the flag of one channel (0..24); -1 sets all flags.
void KvSetDebugActiveImpl(int channel, bool active);
// The name of a channel ("" outside 0..24).
const char* KvGetDebugChannelName(int channel);

// Writes the text as one line: a line feed is added unless it ends with one (an
// empty text gives an empty line). Never throws.
void KvDebugWriteImpl(int channel, const char* text);
void KvDebugWriteImpl(int channel, const KvString& text);
// printf formatting (C locale) into at most 4093 characters, then as KvDebugWriteImpl.
void KvDebugPrintfImpl(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

// While the calling thread holds a lock a fork takes (KvForkLocksHeld() > 0, see
// KvSystem/KvForkLocks.h) nothing is written to the debug output: the lines are kept
// back, in order, in a buffer of the thread's own (32 KiB; lines beyond it are dropped and
// their count written after the others), and written in one write when the thread lets
// its last such lock go (KvDebugWriteKept, called by the lock's guard), or before its next
// write made outside such locks.
void KvDebugWriteKept();
// Keeps one line back as above (the error's own fallback trace, without the debug output).
void KvDebugKeepLine(const char* text, long length);

// The debug output stream (the standard-error stream, made on first use).
KvStream* KvGetDebugOutputImpl();

// A counting semaphore (KvNewSharedSemaphore) that serialises debug writes when a host
// installs one; null (no serialisation) unless set. Atomic: a host may install or
// remove it while other threads write (a writer holds the handle it found).
extern std::atomic<void*> gDebugSemaphore;

// One line per frame of the calling thread's stack (at most 128 frames).
KvArray<KvString> KvGetBackTrace();
// Writes the back trace to channel 20 when that channel is active.
void KvDebugPrintBackTrace();

// A process-wide data base for debug values, made on first use.
KvDataBase* KvDebugDB1();

// Time counters 0..45: name, number of uses, accumulated milliseconds, start tick and
// used flag.
enum
{
    kKvTimeCounterCount = 46
};
extern KvString (&gCounterStr)[kKvTimeCounterCount];
extern long gCounters[kKvTimeCounterCount];
extern long gCounterTicks[kKvTimeCounterCount];
extern long gCounterStartTicks[kKvTimeCounterCount];
extern bool gCounterUsed[kKvTimeCounterCount];

// Adds the time since the counter's start to its total and counts one use.
void KvStopTimer(int counter);

// Times a scope on one counter: started at construction (with start), stopped by the
// destructor.
class KvTimer
{
public:
    explicit KvTimer(int counter, bool start = true);
    ~KvTimer();

    KvTimer(const KvTimer&) = delete;
    KvTimer& operator=(const KvTimer&) = delete;

private:
    int fCounter;
};

// The trace of an error being built: "Error: <code> \"<message>\", file \"<file>\",
// line <line>" on channel 3 unless flags bit 0 is set, then a back trace unless flags
// bit 1 is set. Connected to KvError when the engine is loaded.
class KvError;
void KvTraceError(const KvError& error);
