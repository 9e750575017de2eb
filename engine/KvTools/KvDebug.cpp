#include "KvTools/KvDebug.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <mutex>
#include <new>

#include "KvCore/KvError.h"
#include "KvCore/KvNeverDestroyed.h"
#include "KvCore/KvString.h"
#include "KvData/KvArray.h"
#include "KvData/KvDataBase.h"
#include "KvIO/KvStdStream.h"
#include "KvSystem/KvForkLocks.h"
#include "KvSystem/KvMutex.h"
#include "KvSystem/KvSystem.h"

std::atomic<void*> gDebugSemaphore{nullptr};

namespace
{
struct CounterNames
{
    KvString names[kKvTimeCounterCount];
};
KvNeverDestroyed<CounterNames> gCounterNames;
} // namespace
KvString (&gCounterStr)[kKvTimeCounterCount] = gCounterNames->names;
long gCounters[kKvTimeCounterCount];
long gCounterTicks[kKvTimeCounterCount];
long gCounterStartTicks[kKvTimeCounterCount];
bool gCounterUsed[kKvTimeCounterCount];

namespace
{
struct Channel
{
    const char* name;
    std::atomic<bool> active;
};

Channel* Channels()
{
    static constinit Channel table[kKvDebugChannelCount] = {
        {"General", true},
        {"Always on", true},
        {"Always off", false},
        {"Error", true},
        {"CallApp", false},
        {"CallUI", false},
        {"DataBase", false},
        {"PDF internal", false},
        {"PixMap", false},
        {"SmartLink", false},
        {"SmartLink details", false},
        {"ColorCharts", false},
        {"Sockets", false},
        {"Preset", false},
        {"Monitor", false},
        {"MonitorVerbose", false},
        {"MonitorVCP", false},
        {"MeasDevice", false},
        {"", false},
        {"Test tool", false},
        {"Stack trace", false},
        {"Test 1", false},
        {"Test 2", false},
        {"Cache", false},
        {"Thread", false},
    };
    return table;
}

// Channels switched off on this thread while it writes: the error channel and the
// channel being written, so that an error raised while writing is neither traced nor
// written back into the channel. Kept per thread, so that a write on one thread never
// silences another.
thread_local unsigned int tSuppressed = 0;
// Set while an error trace is being formatted on this thread.
thread_local bool tInTrace = false;

void WriteLine(KvStream* out, const char* text, long length)
{
    // The standard-error stream writes a text up to its first zero byte: cut there, so
    // that the line feed still follows what is written.
    for (long i = 0; i < length; ++i)
        if (text[i] == 0)
        {
            length = i;
            break;
        }
    // The text and its line feed in one write, so that lines of concurrent writers do
    // not interleave.
    KvString line(text, length);
    if (length <= 0 || text[length - 1] != '\n') line += '\n';
    out->Write(line.c_str(), static_cast<unsigned long>(line.length()), nullptr);
}

// One writer at a time on the debug stream. It is held across the write to standard
// error, which blocks for as long as the reader of a pipe does not read: a fork never
// takes it (it would wait for that reader), and the child gets it anew and free. The
// stream itself needs nothing more in the child: libc makes its stdio locks free there,
// and the stream keeps no state of its own but a count.
std::mutex& StreamMutex()
{
    static KvNeverDestroyed<std::mutex> mutex;
    static const bool known =
        (KvRegisterForkLock(kKvForkRankDebugStream, &*mutex, nullptr, nullptr,
                            [](void* lock) { ::new (lock) std::mutex(); }),
         true);
    (void)known;
    return *mutex;
}
const bool kStreamMutexBeforeFork = KvRegisterForkStatic([] { (void)StreamMutex(); });

// Writes kept back on this thread while it holds a lock a fork takes
// (KvSystem/KvForkLocks.h): its lines, each with its line feed, in the order written, in a
// buffer of kKeptDebugRoom bytes made on the first line kept and freed once they are
// written (lines are kept only while a lock is held, rarely: no memory stays with a
// thread). A line that no longer fits is dropped and counted; the count is written after
// the kept lines. Plain data: nothing to destroy when the thread ends.
constexpr long kKeptDebugRoom = 32768;

struct KeptDebugLines
{
    char* text;
    long used;
    unsigned long dropped;
    bool writing;
};
thread_local constinit KeptDebugLines tKeptDebugLines = {nullptr, 0, 0, false};

void KeepDebugLine(const char* text, long length)
{
    KeptDebugLines& kept = tKeptDebugLines;
    for (long i = 0; i < length; ++i)
        if (text[i] == 0)
        {
            length = i;
            break;
        }
    const bool lineFeed = length <= 0 || text[length - 1] != '\n';
    const long needed = length + (lineFeed ? 1 : 0);
    if (kept.text == nullptr) kept.text = new (std::nothrow) char[kKeptDebugRoom];
    if (kept.text == nullptr || needed > kKeptDebugRoom - kept.used)
    {
        ++kept.dropped;
        return;
    }
    std::memcpy(kept.text + kept.used, text, static_cast<size_t>(length));
    kept.used += length;
    if (lineFeed) kept.text[kept.used++] = '\n';
}

// One write of the stream, under the host's semaphore and the stream's lock, with the
// error channel and the given one switched off on this thread (an error raised while
// writing is neither traced nor written back).
void WriteDebugOut(int channel, const char* text, long length)
{
    try
    {
        KvStream* out = KvGetDebugOutputImpl();
        KvAutoSharedSemaphore hold(gDebugSemaphore.load(), -1, false);
        const unsigned int saved = tSuppressed;
        tSuppressed |= (1u << kKvDebugError) | (1u << channel);
        try
        {
            // One writer at a time on the stream, also without a host's semaphore: the
            // engine's worker threads trace their errors too.
            // fork: never taken by a fork (made anew in the child)
            const std::lock_guard<std::mutex> guard(StreamMutex());
            WriteLine(out, text, length);
        }
        catch (...)
        {
        }
        tSuppressed = saved;
    }
    catch (...)
    {
    }
}

// Writes what this thread kept back, in one write, and the count of lines dropped.
void WriteKeptDebugLines() noexcept
{
    KeptDebugLines& kept = tKeptDebugLines;
    if ((kept.used == 0 && kept.dropped == 0) || kept.writing) return;
    kept.writing = true;
    try
    {
        if (kept.dropped > 0)
        {
            char note[96];
            const int n = std::snprintf(note, sizeof(note),
                                        "(%lu lines of debug output dropped while a lock was held)\n",
                                        kept.dropped);
            if (n > 0 && n < static_cast<int>(sizeof(note)))
            {
                if (kept.text != nullptr && kept.used + n <= kKeptDebugRoom)
                {
                    std::memcpy(kept.text + kept.used, note, static_cast<size_t>(n));
                    kept.used += n;
                }
                else
                {
                    const long used = kept.used;
                    kept.used = 0;
                    if (used > 0) WriteDebugOut(kKvDebugError, kept.text, used);
                    WriteDebugOut(kKvDebugError, note, n);
                }
            }
        }
        // Taken out first: a line written meanwhile goes after these.
        const long used = kept.used;
        kept.used = 0;
        kept.dropped = 0;
        if (used > 0) WriteDebugOut(kKvDebugError, kept.text, used);
    }
    catch (...)
    {
    }
    // A line kept while these were written (none: nothing here holds a registered lock)
    // keeps the buffer.
    if (kept.used == 0)
    {
        delete[] kept.text;
        kept.text = nullptr;
    }
    kept.writing = false;
}

void WriteImpl(int channel, const char* text, long length)
{
    if (!KvGetDebugActiveImpl(channel)) return;
    // No write to standard error while this thread holds a lock a fork takes: a write that
    // waits on the reader of a pipe would make every fork of the process wait as long.
    if (KvForkLocksHeld() > 0)
    {
        KeepDebugLine(text, length);
        return;
    }
    WriteKeptDebugLines();
    WriteDebugOut(channel, text, length);
}

void TraceText(const char* text)
{
    KvDebugWriteImpl(kKvDebugError, text);
}

// Connects the error trace.
struct ErrorTraceConnection
{
    ErrorTraceConnection()
    {
        KvError::SetTraceHook(&KvTraceError);
        KvError::SetTraceTextHook(&TraceText);
    }
};
// Connected for the life of the process: an error raised on another thread while the
// process exits is still traced.
KvNeverDestroyed<ErrorTraceConnection> gErrorTraceConnection;
} // namespace

void KvDebugWriteKept()
{
    WriteKeptDebugLines();
}

void KvDebugKeepLine(const char* text, long length)
{
    KeepDebugLine(text != nullptr ? text : "", text != nullptr ? length : 0);
}

bool KvGetDebugActiveImpl(int channel)
{
    if (channel < 0 || channel >= kKvDebugChannelCount) return false;
    if (tSuppressed & (1u << channel)) return false;
    if (channel == kKvDebugAlwaysOn) return true;
    if (channel == kKvDebugAlwaysOff) return false;
    return Channels()[channel].active.load(std::memory_order_relaxed);
}

void KvSetDebugActiveImpl(int channel, bool active)
{
    if (channel == -1)
    {
        for (int i = 0; i < kKvDebugChannelCount; ++i)
            Channels()[i].active.store(active, std::memory_order_relaxed);
        return;
    }
    if (channel >= 0 && channel < kKvDebugChannelCount)
        Channels()[channel].active.store(active, std::memory_order_relaxed);
}

const char* KvGetDebugChannelName(int channel)
{
    if (channel < 0 || channel >= kKvDebugChannelCount) return "";
    return Channels()[channel].name;
}

void KvDebugWriteImpl(int channel, const char* text)
{
    if (!text) text = "";
    long length = 0;
    while (text[length])
        ++length;
    WriteImpl(channel, text, length);
}

void KvDebugWriteImpl(int channel, const KvString& text)
{
    WriteImpl(channel, text.c_str(), text.length());
}

void KvDebugPrintfImpl(int channel, const char* format, ...)
{
    if (!KvGetDebugActiveImpl(channel) || !format) return;
    try
    {
        KvString text;
        va_list args;
        va_start(args, format);
        text.vsprintf(format, args);
        va_end(args);
        KvDebugWriteImpl(channel, text);
    }
    catch (...)
    {
    }
}

KvStream* KvGetDebugOutputImpl()
{
    // Made on first use and held with its one reference for the life of the process,
    // so that errors raised while the engine is unloaded can still be written.
    static KvStream* output = new KvStdErrStream;
    return output;
}
namespace
{
const bool kDebugOutputBeforeFork = KvRegisterForkStatic([] { (void)KvGetDebugOutputImpl(); });
} // namespace

KvArray<KvString> KvGetBackTrace()
{
    KvArray<KvString> lines;
    void* frames[128];
    const int n = backtrace(frames, 128);
    if (n <= 0) return lines;
    char** symbols = backtrace_symbols(frames, n);
    if (!symbols) return lines;
    try
    {
        for (int i = 0; i < n; ++i)
            lines.AddBack(KvString(symbols[i]));
    }
    catch (...)
    {
    }
    free(symbols);
    return lines;
}

void KvDebugPrintBackTrace()
{
    if (!KvGetDebugActiveImpl(kKvDebugStackTrace)) return;
    const KvArray<KvString> lines = KvGetBackTrace();
    for (const KvString& line : lines)
        KvDebugWriteImpl(kKvDebugStackTrace, line);
}

namespace
{
// Holds the debug data base from its first use until the engine is unloaded.
struct DebugDataBase
{
    DebugDataBase() : fBase(new KvDataBase) {}
    ~DebugDataBase() { fBase->Delete(); }
    KvDataBase* fBase;
};
} // namespace

KvDataBase* KvDebugDB1()
{
    // Initialised once, safely against concurrent first calls; never destroyed.
    static KvNeverDestroyed<DebugDataBase> holder;
    return holder->fBase;
}
namespace
{
const bool kDebugDB1BeforeFork = KvRegisterForkStatic([] { (void)KvDebugDB1(); });
} // namespace

void KvStopTimer(int counter)
{
    if (counter < 0 || counter >= kKvTimeCounterCount) return;
    // A counter that was never started adds no time.
    if (gCounterStartTicks[counter] != 0)
        gCounterTicks[counter] += static_cast<long>(
            KvSystem::TickCountSince(static_cast<unsigned long>(gCounterStartTicks[counter])));
    gCounterStartTicks[counter] = 0;
    ++gCounters[counter];
}

KvTimer::KvTimer(int counter, bool start) : fCounter(counter)
{
    if (start && counter >= 0 && counter < kKvTimeCounterCount)
    {
        gCounterStartTicks[counter] = static_cast<long>(KvSystem::TickCount());
        gCounterUsed[counter] = true;
    }
}

KvTimer::~KvTimer()
{
    KvStopTimer(fCounter);
}

void KvTraceError(const KvError& error)
{
    if (tInTrace || !KvGetDebugActiveImpl(kKvDebugError) || (error.GetFlags() & 1)) return;
    tInTrace = true;
    try
    {
        const char* message = error.GetMessage();
        const char* file = error.GetFile();
        const KvString line = KvString::printf(
            "Error: %ld \"%s\", file \"%s\", line %d", static_cast<long>(error.GetErr()),
            message ? message : "", file ? file : "", error.GetLine());
        KvDebugWriteImpl(kKvDebugError, line);
        if (!(error.GetFlags() & 2)) KvDebugPrintBackTrace();
    }
    catch (...)
    {
    }
    tInTrace = false;
}
