#include "KvSystem/KvSystem.h"

#include <climits>
#include <ctime>
#include <mutex>

#include "KvCore/KvError.h"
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
    PlatformDelay(static_cast<unsigned long>((ms * 60 + 999) / 1000));
    return PlatformTicks() * 1000UL / 60UL;
}

unsigned long KvSystem::TickCount()
{
    return PlatformTicks() * 50UL / 3UL;
}

unsigned long KvSystem::TickCountSince(unsigned long start, unsigned long now)
{
    if (now == 0) now = TickCount();
    if (now >= start) return now - start;
    return now <= start / 2 ? now : 0;
}

KvDate KvSystem::GetDate()
{
    const time_t now = time(nullptr);
    tm local{};
    bool converted = false;
    if (now != static_cast<time_t>(-1))
    {
        std::lock_guard<std::mutex> hold(KvLibcLock());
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
