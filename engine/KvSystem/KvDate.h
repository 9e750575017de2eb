#pragma once

class KvString;

// A date and time value with its text forms. The zone is 0 (no zone), 'Z' (UTC) or
// the sign character of the offset zoneHour:zoneMinute.
class KvDate
{
public:
    KvDate() = default;
    KvDate(int year, int month, int day, int hour, int minute, int second);

    int& Year() { return year; }
    int& Month() { return month; }
    int& Day() { return day; }
    int& Hour() { return hour; }
    int& Minute() { return minute; }
    int& Second() { return second; }
    int Year() const { return year; }
    int Month() const { return month; }
    int Day() const { return day; }
    int Hour() const { return hour; }
    int Minute() const { return minute; }
    int Second() const { return second; }

    // Month, day, hour, minute and second within their ranges; neither the year, the
    // zone nor the length of the month is checked.
    bool IsValid() const;
    bool operator==(const KvDate& other) const;
    bool operator!=(const KvDate& other) const { return !(*this == other); }

    // "2012-5-3 09:07:00"
    KvString GetString() const;
    // "2012-05-03T09:07:00" with the given separators, followed by the zone.
    KvString GetISOString(const KvString& dateSeparator, const KvString& timeSeparator) const;
    // Reads year, month, day [, hour, minute [, second]] separated by blanks, '-' or
    // ':'; fewer than three numbers is error 19 (FormatErr). The zone stays.
    void SetString(const KvString& text);

    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int zoneHour = 0;
    int zoneMinute = 0;
    char zone = 0;
};
