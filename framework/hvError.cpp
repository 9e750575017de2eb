/*
 * Keeps recent messages in memory, bounded by entry count and text bytes, and prints them on
 * request. The C log functions and hvError::log both lead to logap, which formats the message
 * before taking the lock and then drops old entries until it fits. Readers use indices with 0 as
 * the oldest entry, so an index may mean a different entry after a later message has dropped some.
 */
#include "hvError.h"
#include "Vtro.h"
#include "hvForkLocks.h"
#include "hvNeverDestroyed.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>

namespace {

struct Entry {
    int level;
    std::string shortText;
    std::string longText;
    size_t bytes() const { return shortText.size() + longText.size() + 2; }
};

// A deque keeps the texts of the remaining entries in place when the oldest go. Any
// thread logs, also while the process exits: the log is never destroyed, and every
// use holds its lock.
std::deque<Entry>& entries()
{
    static hvNeverDestroyed<std::deque<Entry>> list;
    return *list;
}
// Equals the sum of bytes() over the entries; it changes only together with the list, under
// logLock.
size_t usedBytes = 0;

// Recursive because the printing calls nest: emergencyDump calls dump, which calls printEntry, and
// each takes the lock.
std::recursive_mutex& logLock()
{
    static hvNeverDestroyed<std::recursive_mutex> lock;
    static const bool known = (hvRegisterForkMutex(*lock, kHvForkRankLog), true);
    (void)known;
    return *lock;
}
// Made (and made known to fork) when the library is loaded, before any thread can take it.
const bool kLogLockKnown = (logLock(), true);
using Guard = std::lock_guard<std::recursive_mutex>;

void dropOldest()
{
    usedBytes -= entries().front().bytes();
    entries().pop_front();
}

std::string format(const char* format, va_list args)
{
    if (!format)
        return {};
    // The measuring call uses up its argument list, so it works on a copy and args stays usable
    // for the second call.
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    // "n=%d" with 42 measures 4, so 5 bytes are reserved for the closing zero and the resize cuts
    // back to 4.
    std::string text(size_t(n) + 1, '\0');
    vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(n));
    return text;
}

} // namespace

int hvError::dumpLevel = 0;
bool hvError::directOutput = false;
// Indexed by level: 0 (debug) gives D, 4 (fatal) gives F.
const char hvError::levelChar[] = "DIWEF";
const char hvError::badEntry[] = "internal error: bad entry requested!";

void hvError::log(errorLevel level, const char* shortText, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logap(level, shortText, format, args);
    va_end(args);
}

void hvError::logap(errorLevel level, const char* shortText, const char* fmt, va_list args)
{
    // Clamped because the level later indexes levelChar.
    int lv = level < debug ? debug : level > fatal ? fatal : level;
    Entry e{lv, shortText ? shortText : "", format(fmt, args)};
    if (directOutput)
        fprintf(stderr, "%c: '%s'\n%s\n", levelChar[lv], e.shortText.c_str(), e.longText.c_str());
    // A text that does not fit even into the empty log is cut to fit.
    if (e.bytes() > maxTextBytes) {
        // For a 10-byte short text and a 200000-byte message, room is 99997 and the message keeps
        // 99987 bytes. After the cut the entry fits an empty log, so the dropping loop below can
        // always end.
        size_t room = maxTextBytes - 2;
        if (e.shortText.size() > room)
            e.shortText.resize(room);
        e.longText.resize(std::min(e.longText.size(), room - e.shortText.size()));
    }
    const Guard guard(logLock());
    // Make room by dropping the oldest entries, never the whole log.
    while (!entries().empty() && (entries().size() >= maxEntries || usedBytes + e.bytes() > maxTextBytes))
        dropOldest();
    usedBytes += e.bytes();
    entries().push_back(std::move(e));
}

unsigned hvError::entryCount()
{
    const Guard guard(logLock());
    return unsigned(entries().size());
}

unsigned hvError::lastEntry()
{
    const Guard guard(logLock());
    // Gives 0 for an empty log as well as for a single entry; entryCount tells them apart.
    return entries().empty() ? 0 : unsigned(entries().size() - 1);
}

int hvError::level(unsigned i)
{
    const Guard guard(logLock());
    return i < entries().size() ? entries()[i].level : 0;
}

const char* hvError::shortText(unsigned i)
{
    const Guard guard(logLock());
    // The pointer leads into the entry itself and holds only until that entry is dropped or the
    // log is reset.
    return i < entries().size() ? entries()[i].shortText.c_str() : badEntry;
}

const char* hvError::longText(unsigned i)
{
    const Guard guard(logLock());
    return i < entries().size() ? entries()[i].longText.c_str() : badEntry;
}

void hvError::printEntry(FILE* stream, unsigned i)
{
    const Guard guard(logLock());
    if (!stream || i >= entries().size() || entries()[i].level < dumpLevel)
        return;
    const Entry& e = entries()[i];
    fprintf(stream, "%c '%s' %s\n", levelChar[e.level], e.shortText.c_str(), e.longText.c_str());
}

void hvError::printLastEntry(FILE* stream)
{
    const Guard guard(logLock());
    if (!entries().empty())
        printEntry(stream, lastEntry());
}

void hvError::dump(FILE* stream)
{
    const Guard guard(logLock());
    for (unsigned i = 0; i < entries().size(); ++i)
        printEntry(stream, i);
}

void hvError::reset()
{
    const Guard guard(logLock());
    entries().clear();
    usedBytes = 0;
}

void hvError::emergencyDump()
{
    // Held across both steps, so no other thread's message can slip in after the dump and be
    // cleared unprinted. Entries below dumpLevel are cleared without being printed.
    const Guard guard(logLock());
    dump(stderr);
    fflush(stderr);
    reset();
}

#define VTRO_LOG_FUNCTION(name, lv)                                \
    void name(const char* shortText, const char* format, ...)      \
    {                                                              \
        va_list args;                                              \
        va_start(args, format);                                    \
        hvError::logap(lv, shortText, format, args);               \
        va_end(args);                                              \
    }

extern "C" {
VTRO_LOG_FUNCTION(logFatal, hvError::fatal)
VTRO_LOG_FUNCTION(logError, hvError::error)
VTRO_LOG_FUNCTION(logWarn, hvError::warning)
VTRO_LOG_FUNCTION(logInfo, hvError::info)
VTRO_LOG_FUNCTION(logDebug, hvError::debug)
}
