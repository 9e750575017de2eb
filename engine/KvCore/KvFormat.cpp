/*
 * Formats text independently of the program's locale, in two ways. KvCFormat lends the calling
 * thread the "C" locale around vsnprintf. KvFormatDouble walks the format itself: literal text is
 * appended as it is met, ParseConversion reads the single conversion, FormatBody produces the
 * digits of the absolute value, and sign, prefix and padding are put around them. Format faults
 * throw error 3 through Fail.
 */
#include "KvCore/KvFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"
#include "KvSystem/KvForkLocks.h"

namespace
{
// The "C" locale, made once, so that numbers read the same whatever locale the
// program has set for itself.
locale_t CLocale()
{
    // fork: made before every fork (below), so no thread is inside newlocale then
    static locale_t gCLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // May be null if newlocale failed; KvCFormat then formats in the thread's current locale.
    return gCLocale;
}
const bool kCLocaleBeforeFork = KvRegisterForkStatic([] { (void)CLocale(); });

// Callers pass their own __LINE__, so the error names the check that failed and not this function.
[[noreturn]] void Fail(int line, const char* message)
{
    throw KvError(3, message, __FILE__, line);
}

// Width and precision allowed under kKvDoubleBoundedFields.
constexpr int kBoundedPrecision = 700;
constexpr int kBoundedWidth = 1000;
// Width and precision are cut to this without it: the longest formatted text.
constexpr int kMaxField = 4093;
// A %f of the largest double (309 integer digits) with the largest precision, and
// room for a point added by '#'.
constexpr int kBodySize = kMaxField + 400;

// A precision of -1 means none was given, which differs from 0: "%f" prints six decimals, while
// "%.0f" and "%.f" print none.
struct Conversion
{
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    char conv = 0;
};

// Reads the digits at p as a field size: over bound it is error 3 (bounded) or cut
// to kMaxField.
int ReadField(const char*& p, bool bounded, int bound, const char* message)
{
    int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        // Growth stops once the value passes 4093, so it stays below 40940 and cannot overflow,
        // while the remaining digits are still consumed. Unbounded, "99999" stops growing at 9999
        // and returns 4093.
        if (value <= kMaxField) value = value * 10 + (*p - '0');
        if (bounded && value > bound) Fail(__LINE__, message);
    }
    return value > kMaxField ? kMaxField : value;
}

// Parses the conversion that starts after a '%'; returns the position after it.
const char* ParseConversion(const char* p, Conversion& cv, int rules)
{
    // Flags may come in any order and repeat. A leading 0 is taken here, so "%-08.3lf" gives left
    // and zero, then width 8, precision 3 and conversion f.
    for (;; ++p)
    {
        if (*p == '-')
            cv.left = true;
        else if (*p == '+')
            cv.plus = true;
        else if (*p == ' ')
            cv.space = true;
        else if (*p == '#')
            cv.alt = true;
        else if (*p == '0')
            cv.zero = true;
        else
            break;
    }
    const bool bounded = (rules & kKvDoubleBoundedFields) != 0;
    cv.width = ReadField(p, bounded, kBoundedWidth, "number format: width too large");
    if (*p == '.')
    {
        ++p;
        cv.precision =
            ReadField(p, bounded, kBoundedPrecision, "number format: precision too large");
    }
    if (*p == 'l' || *p == 'L') ++p;
    // Whatever is not an accepted letter, including '*' and the end of the string, leaves the
    // switch and fails.
    switch (*p)
    {
    case 'a':
    case 'A':
        if ((rules & kKvDoubleHex) == 0) break;
        [[fallthrough]];
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        cv.conv = *p;
        return p + 1;
    default:
        break;
    }
    Fail(__LINE__, "number format: one floating-point conversion expected");
}

// Digits of a non-negative finite value as printf prints them; returns the length.
int FormatBody(char* out, double ax, const Conversion& cv)
{
    // The longest fixed text is 309 digits, a point and 4093 decimals, 4403 characters, which fits
    // in kBodySize. The conversion results are therefore used without an error check.
    char* end = out + kBodySize;
    // Setting bit 0x20 turns an ASCII capital into its small letter; the caller restores capitals
    // afterwards.
    char lower = static_cast<char>(cv.conv | 0x20);
    int prec = cv.precision;
    std::to_chars_result r{};
    switch (lower)
    {
    case 'f':
        r = std::to_chars(out, end, ax, std::chars_format::fixed, prec < 0 ? 6 : prec);
        if (cv.alt && prec == 0) *r.ptr++ = '.';
        break;
    case 'e':
        r = std::to_chars(out, end, ax, std::chars_format::scientific, prec < 0 ? 6 : prec);
        if (cv.alt && prec == 0)
        {
            // The exponent moves up by one to make room for the point: "5e+00" becomes "5.e+00".
            char* e = static_cast<char*>(std::memchr(out, 'e', r.ptr - out));
            std::memmove(e + 1, e, r.ptr - e);
            *e = '.';
            ++r.ptr;
        }
        break;
    case 'a':
        r = prec < 0 ? std::to_chars(out, end, ax, std::chars_format::hex)
                     : std::to_chars(out, end, ax, std::chars_format::hex, prec);
        break;
    default: // 'g'
    {
        int p = prec < 0 ? 6 : (prec == 0 ? 1 : prec);
        int x = 0;
        if (ax != 0.0)
        {
            // The exponent is taken from the rounded text, since rounding can raise it. With six
            // digits 999999.7 becomes 1.00000e+06, so x is 6 and the result is "1e+06", not a
            // fixed number.
            r = std::to_chars(out, end, ax, std::chars_format::scientific, p - 1);
            const char* e = static_cast<const char*>(std::memchr(out, 'e', r.ptr - out));
            // from_chars accepts a minus sign but no plus sign, so "e+06" is read from the 0 and
            // "e-05" from the minus.
            std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, x);
        }
        // With p = 6, 0.0001 has x = -4 and is printed fixed with 9 decimals, then stripped to
        // "0.0001"; 0.00001 turns into "1e-05".
        bool fixed = p > x && x >= -4;
        if (fixed)
            r = std::to_chars(out, end, ax, std::chars_format::fixed, p - 1 - x);
        else
            r = std::to_chars(out, end, ax, std::chars_format::scientific, p - 1);
        if (!cv.alt)
        {
            // Remove trailing zeros of the fraction, and a point left alone.
            char* expo = fixed ? r.ptr : static_cast<char*>(std::memchr(out, 'e', r.ptr - out));
            // Without a point there is no fraction to strip: 100000 must keep its zeros. The point
            // also stops the loop below.
            if (std::memchr(out, '.', expo - out) != nullptr)
            {
                char* q = expo;
                while (q[-1] == '0')
                    --q;
                if (q[-1] == '.') --q;
                // Closes the gap before the exponent, so "1.50000e+10" becomes "1.5e+10". In fixed
                // form nothing follows and no bytes move.
                std::memmove(q, expo, r.ptr - expo);
                r.ptr -= expo - q;
            }
        }
        else if (std::memchr(out, '.', r.ptr - out) == nullptr)
        {
            char* expo = fixed ? r.ptr : static_cast<char*>(std::memchr(out, 'e', r.ptr - out));
            std::memmove(expo + 1, expo, r.ptr - expo);
            *expo = '.';
            ++r.ptr;
        }
        break;
    }
    }
    return static_cast<int>(r.ptr - out);
}

void AppendRepeated(KvString& out, char c, int count)
{
    for (int i = 0; i < count; ++i)
        out += c;
}
} // namespace

int KvCFormat(char* buffer, unsigned long size, const char* format, va_list args)
{
    locale_t c = CLocale();
    // uselocale affects the calling thread only and returns its previous locale, which has to be
    // set again before returning.
    locale_t previous = c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0);
    int n = std::vsnprintf(buffer, size, format, args);
    if (previous != static_cast<locale_t>(0)) uselocale(previous);
    return n;
}

// Text is appended piece by piece, so when a later part of the format fails, out keeps what was
// added before the exception.
void KvFormatDouble(KvString& out, const char* format, double x, int rules)
{
    if (format == nullptr) Fail(__LINE__, "number format missing");
    bool converted = false;
    for (const char* p = format; *p != 0;)
    {
        if (*p != '%')
        {
            const char* q = p;
            while (*q != 0 && *q != '%')
                ++q;
            out += KvString(p, static_cast<long>(q - p));
            p = q;
            continue;
        }
        if (p[1] == '%')
        {
            out += '%';
            p += 2;
            continue;
        }
        if (converted) Fail(__LINE__, "number format: more than one conversion");
        Conversion cv;
        p = ParseConversion(p + 1, cv, rules);
        converted = true;

        // The spare bytes lie beyond the limit given to to_chars, leaving room for a point
        // inserted by '#'.
        char body[kBodySize + 2];
        const char* prefix = "";
        int n = 0;
        bool finite = std::isfinite(x);
        // The digits are made without a sign, and signbit supplies it later, so negative zero
        // prints as "-0.000000".
        double ax = std::fabs(x);
        if (!finite)
        {
            std::memcpy(body, std::isnan(x) ? "nan" : "inf", 3);
            n = 3;
        }
        else
        {
            n = FormatBody(body, ax, cv);
            if ((cv.conv | 0x20) == 'a') prefix = "0x";
        }
        bool upper = cv.conv >= 'A' && cv.conv <= 'Z';
        if (upper)
        {
            for (int i = 0; i < n; ++i)
                if (body[i] >= 'a' && body[i] <= 'z')
                    body[i] = static_cast<char>(body[i] - 'a' + 'A');
            if (*prefix != 0) prefix = "0X";
        }
        char sign = std::signbit(x) ? '-' : cv.plus ? '+' : cv.space ? ' ' : 0;
        // "%+08.2f" of 3.14159 has the body "3.14" and a plus sign, so fixedLen is 5 and pad is 3,
        // giving "+0003.14".
        int fixedLen = n + static_cast<int>(std::strlen(prefix)) + (sign != 0 ? 1 : 0);
        int pad = cv.width > fixedLen ? cv.width - fixedLen : 0;
        // Left alignment overrides the zero flag, and infinities and NaNs are padded with spaces.
        bool zeroPad = cv.zero && !cv.left && finite;
        if (!cv.left && !zeroPad) AppendRepeated(out, ' ', pad);
        if (sign != 0) out += sign;
        out += prefix;
        // Zeros go after the sign and the 0x prefix, whereas padding spaces go before both.
        if (zeroPad) AppendRepeated(out, '0', pad);
        out += KvString(body, n);
        if (cv.left) AppendRepeated(out, ' ', pad);
    }
    if (!converted && (rules & kKvDoubleNeedsConversion) != 0)
        Fail(__LINE__, "number format: one floating-point conversion expected");
}
