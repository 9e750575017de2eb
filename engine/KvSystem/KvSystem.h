#pragma once

class KvDate;
class KvFileSpec;

// The engine's direct calls on the operating system: millisecond ticks and waiting,
// the current date and held-down keys. The file functions are implemented with the
// files (KvIO/KvFile.cpp).
class KvSystem
{
public:
    // Waits ms milliseconds, rounded up to whole ticks of 1/60 s; returns the tick
    // count at the end in milliseconds, or 0 at once for ms <= 0.
    static unsigned long Delay(long ms);
    // Milliseconds since system start, counted in ticks of 1/60 s (monotonic clock).
    static unsigned long TickCount();
    // Milliseconds from start to now (now = TickCount() when 0); copes with a counter
    // that wrapped or a clock that went back.
    static unsigned long TickCountSince(unsigned long start, unsigned long now = 0);
    // The current local date and time (no zone); error 1 (UndefProc) when the system
    // time cannot be had.
    static KvDate GetDate();
    // Seconds since 1970 (UTC) by the system's calendar clock, or by the fixed clock.
    static long long Time();
    // A fixed clock, for runs that must repeat exactly (the fuzz targets, whose next input
    // follows the values the code compared): while it is fixed, Time is the given seconds,
    // GetDate their date by the calendar of UTC (no zone, no time-zone files), and
    // TickCount starts at 0; all three move only when the engine waits (Delay), by the
    // time waited, which Delay still spends. FixClock(false) gives the system's clocks back.
    static void FixClock(bool fixed, long long seconds = 0);
    // Whether key1 is held (0 counts as held) and key2 is 0 or held too. Values 1..10
    // name keys (1 Escape, 2 Command, 3 Shift, 4 right Shift, 5 Caps Lock, 6 and 7
    // Option, 8 right Option, 9 Control, 10 right Control); others are raw key codes.
    static bool TestKey(int key1, int key2 = 0);

    // File functions. FileExists: whether the file can be opened for reading (folders,
    // named pipes and sockets are no files; nothing waits for a peer).
    // FileIsWritable: whether an existing file can be opened for reading and writing,
    // or a missing one (also the missing target of a link) could be made; asking
    // creates nothing.
    static bool FileExists(const KvFileSpec& file);
    static bool FileIsWritable(const KvFileSpec& file);
    static void RemoveFile(const KvFileSpec& file);
    static KvFileSpec GetProcessFile();
    static void InstallICCProfile(const KvFileSpec& file);
};
