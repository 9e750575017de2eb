#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <ctime>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvSystem/KvCivilTime.h"
#include "KvSystem/KvDate.h"
#include "KvSystem/KvSystem.h"

namespace file_KvSystemTest
{

TEST(KvDate, Validity)
{
    EXPECT_TRUE(KvDate(2012, 2, 31, 0, 0, 0).IsValid());  // days of the month not tested
    EXPECT_TRUE(KvDate(-5, 12, 1, 23, 59, 59).IsValid()); // nor the year
    const KvDate invalid[] = {
        {2012, 13, 1, 0, 0, 0}, {2012, 0, 1, 0, 0, 0},  {2012, 1, 0, 0, 0, 0},
        {2012, 1, 32, 0, 0, 0}, {2012, 1, 1, 24, 0, 0}, {2012, 1, 1, -1, 0, 0},
        {2012, 1, 1, 0, 60, 0}, {2012, 1, 1, 0, 0, 60}, {2012, 1, 1, 0, 0, -1},
    };
    for (const KvDate& d : invalid)
        EXPECT_FALSE(d.IsValid()) << d.GetString().c_str();
}

TEST(KvDate, TextForms)
{
    KvDate d(2012, 5, 3, 9, 7, 0);
    EXPECT_EQ(d.GetString(), "2012-5-3 09:07:00");

    KvDate t(2012, 5, 3, 10, 20, 30);
    EXPECT_EQ(t.GetISOString("-", ":"), "2012-05-03T10:20:30");
    EXPECT_EQ(t.GetISOString("", ""), "20120503T102030");
    t.zone = '+';
    t.zoneHour = 1;
    t.zoneMinute = 0;
    EXPECT_EQ(t.GetISOString("-", ":"), "2012-05-03T10:20:30+01:00");
    t.zone = 'Z';
    EXPECT_EQ(t.GetISOString("-", ":"), "2012-05-03T10:20:30Z");
}

TEST(KvDate, SetString)
{
    struct Case
    {
        const char* text;
        KvDate expected;
    };
    const Case cases[] = {
        {"2012-05-03 10:20:30", {2012, 5, 3, 10, 20, 30}},
        {"2012-05-03", {2012, 5, 3, 0, 0, 0}},
        {"2012-05-03 10:20", {2012, 5, 3, 10, 20, 0}},
        {"2012-05-03 10", {2012, 5, 3, 0, 0, 0}},             // four numbers: date only
        {"2012-05-03T10:20:30+01:00", {2012, 5, 3, 0, 0, 0}}, // ISO form: date only
        {"  2012 5 3\t1 2 3 trailing", {2012, 5, 3, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        KvDate d(1, 1, 1, 1, 1, 1);
        d.zone = 'Z';
        d.SetString(c.text);
        KvDate expected = c.expected;
        expected.zone = 'Z'; // the zone is left unchanged
        EXPECT_EQ(d, expected) << c.text << " gave " << d.GetString().c_str();
    }
    for (const char* bad : {"abc", "", "2012-05", "99999999999-1-1"})
    {
        KvDate d(1, 2, 3, 4, 5, 6);
        try
        {
            d.SetString(bad);
            FAIL() << bad;
        }
        catch (const KvError& e)
        {
            EXPECT_EQ(e.GetErr(), 19u);
        }
        EXPECT_EQ(d, KvDate(1, 2, 3, 4, 5, 6)) << bad; // unchanged
    }
}

TEST(KvDate, RoundTripIsLocaleFree)
{
    const char* old = setlocale(LC_ALL, nullptr);
    KvString saved = old ? old : "C";
    setlocale(LC_ALL, "de_DE.UTF-8"); // may not exist; then C stays
    KvDate d(2024, 12, 31, 23, 59, 58);
    KvDate back;
    back.SetString(d.GetString());
    EXPECT_EQ(back, d);
    setlocale(LC_ALL, saved.c_str());
}

TEST(KvSystem, TickCountSince)
{
    EXPECT_EQ(KvSystem::TickCountSince(100, 50), 50u); // wrapped
    EXPECT_EQ(KvSystem::TickCountSince(100, 80), 0u);  // clock went back
    EXPECT_EQ(KvSystem::TickCountSince(100, 150), 50u);
    // Now against a moment just past: never "wrapped" (a count near the range's end);
    // the ceiling is one only a hang reaches.
    const unsigned long start = KvSystem::TickCount();
    EXPECT_LT(KvSystem::TickCountSince(start), 60000u);
}

TEST(KvSystem, DelayWaitsWholeTicks)
{
    // No wait answers 0, not the tick count a wait ends with.
    EXPECT_EQ(KvSystem::Delay(0), 0u);
    EXPECT_EQ(KvSystem::Delay(-5), 0u);

    // A wait lasts at least its whole ticks: a busy machine can only make it longer, so
    // only the lower bounds are exact; the ceilings are ones only a hang reaches.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const unsigned long before = KvSystem::TickCount();
    const unsigned long end = KvSystem::Delay(10); // one tick of 1/60 s
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::microseconds(16000));
    EXPECT_LT(waited, std::chrono::seconds(60));
    EXPECT_GE(end + 1, before + 16);
    // Delay answers the tick count, in milliseconds, at its end.
    const unsigned long after = KvSystem::TickCount();
    EXPECT_GE(after, end);
    EXPECT_LT(after - end, 60000u);
}

// The UTC date of seconds since 1970 by arithmetic (what a forked child uses): worked
// dates around leap days, centuries and 1970, then the same as gmtime_r over a sweep.
TEST(KvSystem, DateOfSecondsIsTheCalendarOfUtc)
{
    const struct
    {
        long long seconds;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {0, 1970, 1, 1, 0, 0, 0},           {-1, 1969, 12, 31, 23, 59, 59},
        {951782400, 2000, 2, 29, 0, 0, 0},  {4107542399, 2100, 2, 28, 23, 59, 59},
        {1765770000, 2025, 12, 15, 3, 40, 0}, {-62135596800, 1, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KvDateOfSeconds(c.seconds), KvDate(c.y, c.mo, c.d, c.h, c.mi, c.s)) << c.seconds;
    for (long long t = -4000000000LL; t < 8000000000LL; t += 7777777LL)
    {
        const time_t seconds = static_cast<time_t>(t);
        tm parts{};
        ASSERT_NE(gmtime_r(&seconds, &parts), nullptr);
        EXPECT_EQ(KvDateOfSeconds(t), KvDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                                     parts.tm_hour, parts.tm_min, parts.tm_sec))
            << t;
    }
    // The days where a calendar of arithmetic goes wrong first: the ends of February and of
    // the year, in every year of ten 400-year eras (centuries, their leap years, the eras'
    // own ends and the years before year 0 among them), each against gmtime_r.
    const long long kDay = 86400;
    int compared = 0;
    for (long long day = -1200LL * 146097 / 400 - 719468; day < 2800LL * 146097 / 400 - 719468; ++day)
    {
        const long long t = day * kDay + 43200 + day % 7;
        const time_t seconds = static_cast<time_t>(t);
        tm parts{};
        ASSERT_NE(gmtime_r(&seconds, &parts), nullptr);
        if (!(parts.tm_mon == 1 && parts.tm_mday >= 27) && !(parts.tm_mon == 2 && parts.tm_mday <= 2) &&
            !(parts.tm_mon == 11 && parts.tm_mday == 31) && !(parts.tm_mon == 0 && parts.tm_mday == 1))
            continue;
        ++compared;
        ASSERT_EQ(KvDateOfSeconds(t), KvDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                             parts.tm_hour, parts.tm_min, parts.tm_sec))
            << t;
    }
    EXPECT_GT(compared, 4000 * 6);
    // A year beyond what a date holds is no date, as with gmtime_r.
    EXPECT_EQ(KvDateOfSeconds(1LL << 60), KvDate());
    EXPECT_EQ(KvDateOfSeconds(-(1LL << 60)), KvDate());
}

// A fixed clock moves only by the time the engine waits: the same calls give the same
// dates, ticks and seconds on any run, and the system's clocks come back after it.
class KvFixedClock : public ::testing::Test
{
protected:
    void TearDown() override { KvSystem::FixClock(false); }
};

TEST_F(KvFixedClock, MovesOnlyByTheTimeWaited)
{
    const long long seconds = 1718444096; // 2024-06-15 09:34:56 UTC
    KvSystem::FixClock(true, seconds);
    EXPECT_EQ(KvSystem::Time(), seconds);
    EXPECT_EQ(KvSystem::TickCount(), 0u);
    // The calendar of UTC, whatever the zone of the machine.
    EXPECT_EQ(KvSystem::GetDate(), KvDate(2024, 6, 15, 9, 34, 56));
    EXPECT_EQ(KvSystem::GetDate(), KvSystem::GetDate());

    // Whole ticks of 1/60 s, as the system's clock counts them: 10 ms is one tick (16 ms),
    // a second is 60 ticks.
    EXPECT_EQ(KvSystem::Delay(10), 16u);
    EXPECT_EQ(KvSystem::TickCount(), 16u);
    EXPECT_EQ(KvSystem::Delay(0), 0u);
    EXPECT_EQ(KvSystem::Delay(1000), 1016u);
    EXPECT_EQ(KvSystem::TickCountSince(16), 1000u);
    EXPECT_EQ(KvSystem::Time(), seconds + 1);
    EXPECT_EQ(KvSystem::GetDate(), KvDate(2024, 6, 15, 9, 34, 57));

    // Fixing it again starts again.
    KvSystem::FixClock(true, 0);
    EXPECT_EQ(KvSystem::GetDate(), KvDate(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(KvSystem::TickCount(), 0u);

    // The system's clocks are back: now, not the fixed seconds.
    KvSystem::FixClock(false);
    EXPECT_GE(KvSystem::GetDate().year, 2020);
    EXPECT_GT(KvSystem::Time(), seconds - 1);
    EXPECT_GT(KvSystem::TickCount(), 0u);
}

TEST(KvSystem, DateAndKeys)
{
    const KvDate now = KvSystem::GetDate();
    EXPECT_TRUE(now.IsValid());
    EXPECT_GE(now.year, 2020);
    EXPECT_EQ(now.zone, 0);

    // Without access to a keyboard no key is held; key 0 counts as held.
    EXPECT_TRUE(KvSystem::TestKey(0, 0));
    EXPECT_FALSE(KvSystem::TestKey(6, 0));
    EXPECT_FALSE(KvSystem::TestKey(0, 3));
    EXPECT_FALSE(KvSystem::TestKey(500, 0)); // raw code beyond the key map
}

} // namespace file_KvSystemTest
