// The in-memory message log behind logFatal ... logDebug.
#pragma once

#include <cstdarg>
#include <cstdio>

class hvError {
public:
    enum errorLevel { debug = 0, info = 1, warning = 2, error = 3, fatal = 4 };

    // Entries held at most; a new entry beyond it drops the oldest one.
    static constexpr unsigned maxEntries = 5000;
    // Bytes of text held at most (both texts of every entry with their zeros).
    static constexpr unsigned maxTextBytes = 99999;

    static void log(errorLevel level, const char* shortText, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    static void logap(errorLevel level, const char* shortText, const char* format, va_list args)
        __attribute__((format(printf, 3, 0)));

    static unsigned lastEntry();
    static unsigned entryCount();
    static int level(unsigned i);
    static const char* shortText(unsigned i);
    static const char* longText(unsigned i);

    static void printEntry(FILE* stream, unsigned i);
    static void printLastEntry(FILE* stream);
    static void dump(FILE* stream);

    static void reset();
    // Prints what the log holds to the standard error stream, then empties it.
    static void emergencyDump();

    static int dumpLevel;
    static bool directOutput;
    static const char levelChar[];
    static const char badEntry[];
};
