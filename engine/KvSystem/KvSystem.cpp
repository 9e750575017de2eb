#include "KvSystem/KvSystem.h"

#include <atomic>
#include <climits>
#include <ctime>
#include <mutex>

#include "KvCore/KvError.h"
#include "KvSystem/KvCivilTime.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvForkLocks.h"

namespace
{
// The platform tick: 1/60 s since system start, from the monotonic clock.
unsigned long PlatformTicks()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<unsigned long>(ts.tv_sec) * 60UL +
           static_cast<unsigned long>(ts.tv_nsec) * 60UL / 1000000000UL;
}

// Sleeps the given number of ticks, measured against the monotonic clock so that an
// interrupted sleep still lasts its full time.
void PlatformDelay(unsigned long ticks)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long ns = static_cast<unsigned long long>(ticks) * 1000000000ULL / 60ULL;
    timespec until{};
    unsigned long long total = static_cast<unsigned long long>(now.tv_nsec) + ns % 1000000000ULL;
    until.tv_sec = now.tv_sec + static_cast<time_t>(ns / 1000000000ULL) +
                   static_cast<time_t>(total / 1000000000ULL);
    until.tv_nsec = static_cast<long>(total % 1000000000ULL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0)
    {
    }
}

// The keyboard's 128-bit key map. The engine runs without a window system of its
// own and has no access to the keyboard, so no key reads as held.
void PlatformKeyMap(unsigned char map[16])
{
    for (int i = 0; i < 16; ++i)
        map[i] = 0;
}

int KeyCode(int key)
{
    static const int kNamedKeys[10] = {53, 55, 56, 60, 57, 58, 58, 61, 59, 62};
    if (key >= 1 && key <= 10) return kNamedKeys[key - 1];
    return key;
}

// The fixed clock (FixClock): whether it is on, its seconds since 1970 and the
// milliseconds waited since it was fixed.
std::atomic<bool> gClockFixed{false};
std::atomic<long long> gFixedSeconds{0};
std::atomic<unsigned long> gFixedMs{0};

bool KeyHeld(const unsigned char map[16], int key)
{
    const int code = KeyCode(key);
    if (code < 0 || code >= 128) return false;
    return (map[code / 8] >> (code % 8)) & 1;
}
} // namespace

unsigned long KvSystem::Delay(long ms)
{
    if (ms <= 0) return 0;
    const long limit = LONG_MAX / 60 - 1000;
    if (ms > limit) ms = limit;
    const unsigned long ticks = static_cast<unsigned long>((ms * 60 + 999) / 1000);
    PlatformDelay(ticks);
    if (gClockFixed.load(std::memory_order_relaxed))
        return gFixedMs.fetch_add(ticks * 50UL / 3UL, std::memory_order_relaxed) + ticks * 50UL / 3UL;
    return PlatformTicks() * 1000UL / 60UL;
}

unsigned long KvSystem::TickCount()
{
    if (gClockFixed.load(std::memory_order_relaxed)) return gFixedMs.load(std::memory_order_relaxed);
    return PlatformTicks() * 50UL / 3UL;
}

unsigned long KvSystem::TickCountSince(unsigned long start, unsigned long now)
{
    if (now == 0) now = TickCount();
    if (now >= start) return now - start;
    return now <= start / 2 ? now : 0;
}

namespace
{
// Local time in a forked child. libc's time-zone functions (localtime_r, gmtime_r, tzset)
// take a lock of libc's own that libc does not make free in a child; KvLibcLock keeps the
// engine's threads out of them at a fork, but a thread of the caller may be inside one
// then, and a child that called one would wait for ever. So the offset of local time from
// UTC is read before every fork, and a forked child applies it to the UTC date of its
// clock (KvDateOfSeconds) and never calls them.
std::atomic<long> gUtcOffset{0};
std::atomic<bool> gForkedChild{false};

long ReadUtcOffset(time_t now)
{
    tm local{};
    const KvForkLockGuard<std::mutex> hold(KvLibcLock());
    return localtime_r(&now, &local) != nullptr ? local.tm_gmtoff : 0;
}

void NoteForkedChild(void*)
{
    gForkedChild.store(true, std::memory_order_relaxed);
}

// Before every fork (no lock of the registry held yet): the offset of now. A child that
// forks again keeps the one it has.
const bool kUtcOffsetBeforeFork = KvRegisterForkStatic(
    []
    {
        if (!gForkedChild.load(std::memory_order_relaxed))
            gUtcOffset.store(ReadUtcOffset(time(nullptr)), std::memory_order_relaxed);
    });
// The child's step of the fork registry marks the process a forked child (no lock: only
// the step).
int gForkedChildMark = 0;
const bool kForkedChildKnown =
    (KvRegisterForkLock(kKvForkRankLibc, &gForkedChildMark, nullptr, nullptr, &NoteForkedChild), true);
} // namespace

KvDate KvDateOfSeconds(long long seconds)
{
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0)
    {
        rest += 86400;
        --days;
    }
    // Days since 1 March of year 0 of 400-year eras (the Gregorian calendar repeats every
    // 146097 days); March first puts the leap day last in its year.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long monthFromMarch = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    const int month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year - 1900 > INT_MAX || year - 1900 < INT_MIN) return KvDate(); // as gmtime_r: no date
    return KvDate(static_cast<int>(year), month, day, static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
}

long long KvSystem::Time()
{
    if (gClockFixed.load(std::memory_order_relaxed))
        return gFixedSeconds.load(std::memory_order_relaxed) +
               static_cast<long long>(gFixedMs.load(std::memory_order_relaxed) / 1000UL);
    return static_cast<long long>(time(nullptr));
}

void KvSystem::FixClock(bool fixed, long long seconds)
{
    gClockFixed.store(false, std::memory_order_relaxed);
    gFixedSeconds.store(seconds, std::memory_order_relaxed);
    gFixedMs.store(0, std::memory_order_relaxed);
    gClockFixed.store(fixed, std::memory_order_relaxed);
}

KvDate KvSystem::GetDate()
{
    if (gClockFixed.load(std::memory_order_relaxed)) return KvDateOfSeconds(Time());
    const time_t now = time(nullptr);
    if (now == static_cast<time_t>(-1))
        throw KvError(1, "The system time is not available", __FILE__, __LINE__);
    if (gForkedChild.load(std::memory_order_relaxed))
        return KvDateOfSeconds(static_cast<long long>(now) + gUtcOffset.load(std::memory_order_relaxed));
    tm local{};
    bool converted = false;
    {
        const KvForkLockGuard<std::mutex> hold(KvLibcLock());
        converted = localtime_r(&now, &local) != nullptr;
    }
    if (!converted)
        throw KvError(1, "The system time is not available", __FILE__, __LINE__);
    return KvDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
}

bool KvSystem::TestKey(int key1, int key2)
{
    unsigned char map[16];
    PlatformKeyMap(map);
    const bool first = key1 == 0 || KeyHeld(map, key1);
    return first && (key2 == 0 || KeyHeld(map, key2));
}
