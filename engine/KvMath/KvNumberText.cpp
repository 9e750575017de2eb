#include "KvMath/KvNumberText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "KvCore/KvFormat.h"
#include "KvCore/KvString.h"

namespace
{
bool IsNumberTextSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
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
    // The caller took the sign: from_chars would take a second '-' ("--5" read as 5).
    if (p < end && *p == '-') return false;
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

// Reads a signed number at text[pos], blanks first, as T (single or double precision) and
// moves pos past it.
template <class T> bool ScanNumber(const char* text, long length, long& pos, double& value)
{
    if (text == nullptr || pos < 0 || pos >= length) return false;
    const char* end = text + length;
    const char* p = text + pos;
    while (p < end && IsNumberTextSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    T read = 0;
    const char* next = nullptr;
    if (p >= end || !ReadNumber(p, end, read, next)) return false;
    value = negative ? -static_cast<double>(read) : static_cast<double>(read);
    pos = static_cast<long>(next - text);
    return true;
}
} // namespace

void KvAppendDouble(KvString& out, const char* format, double x)
{
    KvFormatDouble(out, format, x,
                   kKvDoubleHex | kKvDoubleNeedsConversion | kKvDoubleBoundedFields);
}

bool KvScanFloat(const char* text, long length, long& pos, double& value)
{
    return ScanNumber<float>(text, length, pos, value);
}

bool KvScanDouble(const char* text, long length, long& pos, double& value)
{
    return ScanNumber<double>(text, length, pos, value);
}

bool KvScanLong(const char* text, long length, long& pos, long& value)
{
    if (text == nullptr || pos < 0 || pos >= length) return false;
    const char* end = text + length;
    const char* p = text + pos;
    while (p < end && IsNumberTextSpace(*p))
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
    ok = word != nullptr && word[0] != 0 && !IsNumberTextSpace(word[0]) &&
         KvScanLong(word, static_cast<long>(std::strlen(word)), pos, value);
    return ok ? value : 0;
}

bool KvIsNumberText(const KvString& text)
{
    const char* p = text.c_str();
    const char* end = p + text.length();
    const auto digits = [&]
    {
        const char* start = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p - start;
    };
    while (p < end && IsNumberTextSpace(*p))
        ++p;
    while (end > p && IsNumberTextSpace(end[-1]))
        --end;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    long mantissa = digits();
    if (p < end && (*p == '.' || *p == ',')) ++p, mantissa += digits();
    if (mantissa == 0) return false;
    if (p < end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (digits() == 0) return false;
    }
    return p == end;
}

bool KvReadNumberWord(const KvString& word, double& value, KvNumberWord form)
{
    const char* text = word.c_str();
    const long length = word.length();
    if (length == 0 || IsNumberTextSpace(text[0]) || IsNumberTextSpace(text[length - 1]))
        return false;
    long pos = 0;
    if (form == KvNumberWord::Integer)
    {
        long n = 0;
        if (!KvScanLong(text, length, pos, n) || pos != length) return false;
        value = static_cast<double>(n);
        return true;
    }
    if (!KvIsNumberText(word)) return false;
    // A decimal comma reads as the point, as atof reads it.
    std::string dotted(text, static_cast<size_t>(length));
    for (char& c : dotted)
        if (c == ',') c = '.';
    double x = 0;
    const bool read = form == KvNumberWord::Float
                          ? ScanNumber<float>(dotted.c_str(), length, pos, x)
                          : ScanNumber<double>(dotted.c_str(), length, pos, x);
    if (!read || pos != length) return false;
    value = x;
    return true;
}

bool KvReadNumberWords(const KvString& text, std::vector<double>& values, KvString* badWord,
                       KvNumberWord form)
{
    values.clear();
    const char* s = text.c_str();
    const long length = text.length();
    long pos = 0;
    while (true)
    {
        while (pos < length && IsNumberTextSpace(s[pos]))
            ++pos;
        if (pos >= length) return true;
        const long start = pos;
        while (pos < length && !IsNumberTextSpace(s[pos]))
            ++pos;
        const KvString word(s + start, pos - start);
        double x = 0;
        if (!KvReadNumberWord(word, x, form))
        {
            if (badWord != nullptr) *badWord = word;
            return false;
        }
        values.push_back(x);
    }
}

namespace
{
// The shortest %g text of x (6 to 17 digits) whose value done(read) accepts; the text of
// 17 digits, which reads back as x, when none shorter is.
template <class Done> KvString ShortestNumberText(double x, Done done)
{
    KvString out;
    if (!std::isfinite(x))
    {
        KvAppendDouble(out, "%g", x);
        return out;
    }
    static const char* const kFormats[] = {"%.6g",  "%.7g",  "%.8g",  "%.9g",  "%.10g", "%.11g",
                                           "%.12g", "%.13g", "%.14g", "%.15g", "%.16g", "%.17g"};
    // A subnormal value holds fewer digits than six: 1e-320 reads back from "1e-320" as
    // well as from "9.99989e-321", and is written as it was given.
    static const char* const kShort[] = {"%.1g", "%.2g", "%.3g", "%.4g", "%.5g"};
    if (x != 0.0 && std::fabs(x) < std::numeric_limits<double>::min())
        for (const char* format : kShort)
        {
            out = KvString();
            KvAppendDouble(out, format, x);
            if (done(KvWordToDouble(out.c_str()))) return out;
        }
    for (const char* format : kFormats)
    {
        out = KvString();
        KvAppendDouble(out, format, x);
        if (done(KvWordToDouble(out.c_str()))) break;
    }
    return out;
}
} // namespace

KvString KvExactNumberText(double x)
{
    return ShortestNumberText(x, [x](double read) { return read == x; });
}

KvString KvRefusedNumberText(double x, double low, double high)
{
    return ShortestNumberText(x,
                              [&](double read) { return read == x || read < low || read > high; });
}
