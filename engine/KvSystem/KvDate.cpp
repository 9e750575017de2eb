/*
 * Checks, compares and converts a plain date and time value to and from text. The constructor and
 * SetString store numbers without range checks, so IsValid is a separate step for the caller. Of
 * the two text forms only GetISOString writes the zone.
 */
#include "KvSystem/KvDate.h"

#include <charconv>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"

KvDate::KvDate(int year_, int month_, int day_, int hour_, int minute_, int second_)
    : year(year_), month(month_), day(day_), hour(hour_), minute(minute_), second(second_)
{
}

bool KvDate::IsValid() const
{
    // The unsigned casts fold both bounds into one test: month 0 becomes -1, which is a huge
    // unsigned value and fails.
    return static_cast<unsigned>(month - 1) < 12u && static_cast<unsigned>(day - 1) < 31u &&
           static_cast<unsigned>(hour) < 24u && static_cast<unsigned>(minute) < 60u &&
           static_cast<unsigned>(second) < 60u;
}

bool KvDate::operator==(const KvDate& o) const
{
    // Fields are compared as stored, without converting zones, so 12:00 with 'Z' differs from
    // 13:00 at +01:00.
    return year == o.year && month == o.month && day == o.day && hour == o.hour &&
           minute == o.minute && second == o.second && zoneHour == o.zoneHour &&
           zoneMinute == o.zoneMinute && zone == o.zone;
}

KvString KvDate::GetString() const
{
    return KvString::printf("%d-%d-%d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

KvString KvDate::GetISOString(const KvString& dateSeparator, const KvString& timeSeparator) const
{
    const char* ds = dateSeparator.c_str();
    const char* ts = timeSeparator.c_str();
    KvString text = KvString::printf("%04d%s%02d%s%02d", year, ds, month, ds, day);
    text += KvString::printf("T%02d%s%02d%s%02d", hour, ts, minute, ts, second);
    if (zone != 0)
    {
        text += zone;
        // 'Z' stands alone, while a sign is followed by the offset: '+', 5 and 30 with ':' give
        // "+05:30".
        if (zone != 'Z') text += KvString::printf("%02d%s%02d", zoneHour, ts, zoneMinute);
    }
    return text;
}

void KvDate::SetString(const KvString& text)
{
    // Every ':' and '-' separates like a blank; the numbers are read one after the
    // other until a character that does not belong to a number.
    KvString copy = text.replace(':', ' ').replace('-', ' ');
    const char* p = copy.c_str();
    const char* end = p + copy.length();
    int values[6] = {0, 0, 0, 0, 0, 0};
    int count = 0;
    while (count < 6)
    {
        while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
            ++p;
        // std::from_chars accepts no leading plus sign, so it is skipped by hand.
        if (p < end && *p == '+') ++p;
        int v = 0;
        auto result = std::from_chars(p, end, v);
        // A number too large for int also ends the reading. In "2012-05-03T09:07:00" the 'T' stops
        // it after three numbers, so the time becomes 00:00:00.
        if (result.ec != std::errc()) break;
        values[count++] = v;
        p = result.ptr;
    }
    // Thrown before any field is written, so a failed call leaves the date unchanged.
    if (count < 3) throw KvError(19, "Invalid date", __FILE__, __LINE__);
    year = values[0];
    month = values[1];
    day = values[2];
    // An hour without a minute is dropped: "2012-5-3 9" gives midnight.
    if (count >= 5)
    {
        hour = values[3];
        minute = values[4];
        second = count >= 6 ? values[5] : 0;
    }
    else
    {
        hour = minute = second = 0;
    }
}
