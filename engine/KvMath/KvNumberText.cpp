#include "KvMath/KvNumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "KvCore/KvError.h"
#include "KvCore/KvString.h"

namespace
{
[[noreturn]] void Fail(unsigned long code, int line, const char* message)
{
    throw KvError(code, message, __FILE__, line);
}

constexpr unsigned long kArgErr = 3;

// Largest precision and width accepted in a format; a %f of the largest double
// with this precision still fits into the work buffer.
constexpr int kMaxPrecision = 700;
constexpr int kMaxWidth = 1000;
constexpr int kBodySize = 1200;

struct Conversion
{
    bool left = false, plus = false, space = false, alt = false, zero = false;
    int width = 0;
    int precision = -1;
    char conv = 0;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Parses the conversion that starts after a '%'; returns the position after it.
const char* ParseConversion(const char* p, Conversion& cv)
{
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
    while (*p >= '0' && *p <= '9')
    {
        cv.width = cv.width * 10 + (*p++ - '0');
        if (cv.width > kMaxWidth) Fail(kArgErr, __LINE__, "number format: width too large");
    }
    if (*p == '.')
    {
        ++p;
        cv.precision = 0;
        while (*p >= '0' && *p <= '9')
        {
            cv.precision = cv.precision * 10 + (*p++ - '0');
            if (cv.precision > kMaxPrecision)
                Fail(kArgErr, __LINE__, "number format: precision too large");
        }
    }
    if (*p == 'l' || *p == 'L') ++p;
    switch (*p)
    {
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        cv.conv = *p;
        return p + 1;
    default:
        Fail(kArgErr, __LINE__, "number format: one floating-point conversion expected");
    }
}

// Digits of a non-negative finite value as printf prints them; returns the length.
int FormatBody(char* out, double ax, const Conversion& cv)
{
    char* end = out + kBodySize;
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
            r = std::to_chars(out, end, ax, std::chars_format::scientific, p - 1);
            const char* e = static_cast<const char*>(std::memchr(out, 'e', r.ptr - out));
            std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, x);
        }
        bool fixed = p > x && x >= -4;
        if (fixed)
            r = std::to_chars(out, end, ax, std::chars_format::fixed, p - 1 - x);
        else
            r = std::to_chars(out, end, ax, std::chars_format::scientific, p - 1);
        if (!cv.alt)
        {
            // Remove trailing zeros of the fraction, and a point left alone.
            char* expo = fixed ? r.ptr : static_cast<char*>(std::memchr(out, 'e', r.ptr - out));
            if (std::memchr(out, '.', expo - out) != nullptr)
            {
                char* q = expo;
                while (q[-1] == '0')
                    --q;
                if (q[-1] == '.') --q;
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

// Value of a number text that did not fit into the target type: an infinity
// for a large magnitude, 0 for a tiny one.
template <class T> T OutOfRange(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p)
        if (*p == 'e' || *p == 'E')
            return p + 1 < end && p[1] == '-' ? T(0) : std::numeric_limits<T>::infinity();
    // Without exponent only a long run of integer digits can overflow.
    return std::numeric_limits<T>::infinity();
}

// Reads an unsigned decimal number (or inf / nan) at [p, end) as T.
template <class T> bool ReadNumber(const char* p, const char* end, T& value, const char*& next)
{
    std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return false;
    if (r.ec == std::errc::result_out_of_range)
    {
        // Try the wider type before giving up on the value.
        long double wide = 0;
        std::from_chars_result w = std::from_chars(p, end, wide, std::chars_format::general);
        value = w.ec == std::errc() ? static_cast<T>(wide) : OutOfRange<T>(p, r.ptr);
    }
    next = r.ptr;
    return true;
}
} // namespace

void KvAppendDouble(KvString& out, const char* format, double x)
{
    if (format == nullptr) Fail(kArgErr, __LINE__, "number format missing");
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
        if (converted) Fail(kArgErr, __LINE__, "number format: more than one conversion");
        Conversion cv;
        p = ParseConversion(p + 1, cv);
        converted = true;

        char body[kBodySize];
        const char* prefix = "";
        int n = 0;
        bool finite = std::isfinite(x);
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
        int fixedLen = n + static_cast<int>(std::strlen(prefix)) + (sign != 0 ? 1 : 0);
        int pad = cv.width > fixedLen ? cv.width - fixedLen : 0;
        bool zeroPad = cv.zero && !cv.left && finite;
        if (!cv.left && !zeroPad)
            for (int i = 0; i < pad; ++i)
                out += ' ';
        if (sign != 0) out += sign;
        out += prefix;
        if (zeroPad)
            for (int i = 0; i < pad; ++i)
                out += '0';
        out += KvString(body, n);
        if (cv.left)
            for (int i = 0; i < pad; ++i)
                out += ' ';
    }
    if (!converted)
        Fail(kArgErr, __LINE__, "number format: one floating-point conversion expected");
}

bool KvScanFloat(const char* text, long length, long& pos, double& value)
{
    if (text == nullptr || pos < 0 || pos >= length) return false;
    const char* end = text + length;
    const char* p = text + pos;
    while (p < end && IsSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    float f = 0;
    const char* next = nullptr;
    if (p >= end || !ReadNumber(p, end, f, next)) return false;
    value = negative ? -static_cast<double>(f) : static_cast<double>(f);
    pos = static_cast<long>(next - text);
    return true;
}

bool KvScanLong(const char* text, long length, long& pos, long& value)
{
    if (text == nullptr || pos < 0 || pos >= length) return false;
    const char* end = text + length;
    const char* p = text + pos;
    while (p < end && IsSpace(*p))
        ++p;
    const char* digits = p;
    if (p < end && (*p == '+' || *p == '-')) digits = p + 1;
    if (digits >= end || *digits < '0' || *digits > '9') return false;
    long v = 0;
    // from_chars takes a '-' but no '+'.
    std::from_chars_result r = std::from_chars(*p == '-' ? p : digits, end, v);
    if (r.ec != std::errc()) return false;
    value = v;
    pos = static_cast<long>(r.ptr - text);
    return true;
}

double KvWordToDouble(const char* word)
{
    if (word == nullptr) return 0.0;
    const char* end = word + std::strlen(word);
    const char* p = word;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    double v = 0;
    const char* next = nullptr;
    if (p >= end || !ReadNumber(p, end, v, next)) return 0.0;
    return negative ? -v : v;
}

long KvWordToLong(const char* word, bool& ok)
{
    long value = 0;
    long pos = 0;
    ok = word != nullptr && word[0] != 0 && !IsSpace(word[0]) &&
         KvScanLong(word, static_cast<long>(std::strlen(word)), pos, value);
    return ok ? value : 0;
}
