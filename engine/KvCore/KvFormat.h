#pragma once

// The engine's printf formatting, the same whatever locale the program has set: the
// whole printf language in the "C" locale, and a formatter of one double that does not
// go through the C library at all. Every formatted text of the engine (strings,
// streams, debug channels, data bases, vector and matrix text) is made here.

#include <cstdarg>

class KvString;

// vsnprintf in the "C" locale: at most size - 1 characters and a zero go to buffer
// (nothing with size 0). Returns what vsnprintf returns: the length of the whole
// formatted text, which may exceed what was stored, or a negative value on a fault.
int KvCFormat(char* buffer, unsigned long size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// What KvFormatDouble accepts besides %f %F %e %E %g %G.
enum
{
    kKvDoubleHex = 1,             // %a and %A (else error 3)
    kKvDoubleNeedsConversion = 2, // a format without a conversion is error 3
    // A width above 1000 or a precision above 700 is error 3; without this rule
    // both are cut to 4093, the longest formatted text.
    kKvDoubleBoundedFields = 4,
};

// Appends x printed with a printf format that holds at most one floating-point
// conversion (flags "-+ #0", width, precision, an ignored length modifier l or L)
// and any literal text; "%%" is a percent sign. Another conversion, a second one or
// '*' is error 3. The text is exactly what printf prints in the "C" locale.
void KvFormatDouble(KvString& out, const char* format, double x, int rules);
