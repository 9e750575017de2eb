// Tokens, quoting, numbers and four-character codes of KvString. Every number text
// is read and written here without the C library's locale.

#include "KvCore/KvString.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "KvCore/KvError.h"
#include "KvCore/KvFormat.h"
#include "KvData/KvArray.h"

namespace
{

// A separator set as a byte table; an empty set is blank, tab, LF and CR.
class SeparatorSet
{
public:
    explicit SeparatorSet(const KvString& separators)
    {
        const long n = separators.length();
        if (n == 0)
        {
            Add(' ');
            Add('\t');
            Add('\n');
            Add('\r');
            return;
        }
        const char* s = separators.c_str();
        for (long i = 0; i < n; ++i)
            Add(static_cast<unsigned char>(s[i]));
    }
    bool Has(unsigned char c) const { return (fBits[c >> 5] >> (c & 31)) & 1u; }

private:
    void Add(unsigned char c) { fBits[c >> 5] |= 1u << (c & 31); }
    unsigned int fBits[8] = {};
};

// The tokenizer's whitespace: zero, tab, LF, CR and blank.
inline bool IsTokenSpace(unsigned char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// What the C library counts as white space in front of a number.
inline bool IsNumberSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The token at or after pos (see ReadString).
KvString NextToken(const KvString& text, long& pos, bool quotes, const SeparatorSet& set)
{
    const char* s = text.c_str();
    const long n = text.length();
    long start = -1;
    unsigned char first = 0;
    while (pos < n)
    {
        first = static_cast<unsigned char>(s[pos++]);
        if (!IsTokenSpace(first))
        {
            start = pos - 1;
            break;
        }
        if (set.Has(first)) continue;
        if (first == 0) return KvString();
        start = pos - 1;
        break;
    }
    if (start < 0) return KvString();
    // A separator that is not white space stands for an empty token.
    if (set.Has(first)) return KvString();

    long end = n;
    if (quotes && first == '"')
    {
        bool escaped = false;
        while (pos < n)
        {
            const char c = s[pos];
            if (c == 0)
            {
                end = pos++;
                break;
            }
            ++pos;
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
            {
                end = pos;
                break;
            }
        }
    }
    else
    {
        while (pos < n)
        {
            const unsigned char c = static_cast<unsigned char>(s[pos]);
            if (c == 0 || set.Has(c))
            {
                end = pos++;
                break;
            }
            ++pos;
        }
    }
    return KvString(s + start, end - start);
}

} // namespace

// ---------------------------------------------------------------------------------
// Tokens

KvString KvString::ReadString(long& pos, bool quotes, const KvString& separators) const
{
    if (pos < 0) throw KvError(7, nullptr, __FILE__, __LINE__, 0);
    const SeparatorSet set(separators);
    return NextToken(*this, pos, quotes, set);
}

KvString KvString::ReadWord(int n, bool quotes, const KvString& separators) const
{
    const SeparatorSet set(separators);
    long pos = 0;
    for (int i = 0;; ++i)
    {
        KvString word = NextToken(*this, pos, quotes, set);
        if (word.isEmpty() || i == n) return n < 0 ? KvString() : word;
    }
}

int KvString::CountWords(bool quotes, const KvString& separators) const
{
    const SeparatorSet set(separators);
    long pos = 0;
    int count = 0;
    while (!NextToken(*this, pos, quotes, set).isEmpty())
        ++count;
    return count;
}

void KvString::ReadStrings(KvArray<KvString>& words, const KvString& separators) const
{
    words.Clear();
    const SeparatorSet set(separators);
    long pos = 0;
    for (;;)
    {
        KvString word = NextToken(*this, pos, true, set);
        const long n = word.length();
        if (n == 0) break;
        const char* w = word.c_str();
        if (w[0] == '"' && w[n - 1] == '"') word = word.UnQuoteString();
        words.AddBack(word);
    }
}

void KvString::Split(KvArray<KvString>& pieces, char separator) const
{
    pieces.Clear();
    const char* s = c_str();
    const long n = length();
    long start = 0;
    for (long i = 0; i < n; ++i)
    {
        if (s[i] == separator)
        {
            pieces.AddBack(KvString(s + start, i - start));
            start = i + 1;
        }
    }
    if (start < n) pieces.AddBack(KvString(s + start, n - start));
}

// ---------------------------------------------------------------------------------
// Quoting

KvString KvString::QuoteString() const
{
    const char* s = c_str();
    const long n = length();
    long extra = 0;
    for (long i = 0; i < n; ++i)
        if (s[i] == '\\' || s[i] == '"') ++extra;
    KvString out(n + extra + 2);
    char* d = out.Get();
    long k = 0;
    d[k++] = '"';
    for (long i = 0; i < n; ++i)
    {
        if (s[i] == '\\' || s[i] == '"') d[k++] = '\\';
        d[k++] = s[i];
    }
    d[k++] = '"';
    out.SetLength(static_cast<int>(k));
    return out;
}

KvString KvString::UnQuoteString() const
{
    const char* s = c_str();
    const long n = length();
    if (n < 2 || s[0] != '"' || s[n - 1] != '"') return *this;
    if (n == 2) return KvString("");
    KvString out(n - 2);
    char* d = out.Get();
    long k = 0;
    const long last = n - 2; // index of the last inner byte
    for (long i = 1; i <= last; ++i)
    {
        if (s[i] == '\\' && i < last)
        {
            const char next = s[i + 1];
            if (next == '"' || next == '\\')
            {
                d[k++] = next;
            }
            else
            {
                d[k++] = '\\';
                d[k++] = next;
            }
            ++i;
        }
        else
        {
            d[k++] = s[i];
        }
    }
    out.SetLength(static_cast<int>(k));
    return out;
}

// ---------------------------------------------------------------------------------
// Numbers

long KvString::atol() const
{
    const char* p = c_str();
    while (IsNumberSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulate negatively so that LONG_MIN is reachable; clamp like strtol.
    long value = 0;
    for (; IsDigit(*p); ++p)
    {
        const int digit = *p - '0';
        if (value < (LONG_MIN + digit) / 10)
        {
            value = LONG_MIN;
            while (IsDigit(*p))
                ++p;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    return value == LONG_MIN ? LONG_MAX : -value;
}

double KvString::atof() const
{
    const char* text = c_str();
    const long n = length();
    const char* p = text;
    const char* end = text + n;
    while (p < end && IsNumberSpace(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // A number starts with a digit, or a point (or the decimal comma) and a digit. A
    // word is no number: "nan", "inf" or "inferior" read as 0, like any other word.
    if (p >= end) return 0.0;
    if (!IsDigit(*p) && !((*p == '.' || *p == ',') && p + 1 < end && IsDigit(p[1]))) return 0.0;

    // The number part with its first ',' read as '.'. A comma ahead of the number
    // part would have ended the blanks and sign above, so the first comma of the
    // text is the first one here.
    char local[128];
    std::string heap;
    const size_t rest = static_cast<size_t>(end - p);
    char* copy = local;
    if (rest < sizeof(local))
    {
        std::memcpy(local, p, rest);
    }
    else
    {
        heap.assign(p, rest);
        copy = heap.data();
    }
    if (void* comma = std::memchr(copy, ',', rest)) *static_cast<char*>(comma) = '.';

    double value = 0.0;
    const auto result = std::from_chars(copy, copy + rest, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: decide by the decimal magnitude.
        const char* q = copy;
        long magnitude = 0;
        while (q < result.ptr && *q == '0')
            ++q;
        if (q < result.ptr && IsDigit(*q))
        {
            for (; q < result.ptr && IsDigit(*q); ++q)
                ++magnitude;
        }
        else if (q < result.ptr && *q == '.')
        {
            ++q;
            while (q < result.ptr && *q == '0')
            {
                --magnitude;
                ++q;
            }
        }
        while (q < result.ptr && *q != 'e' && *q != 'E')
            ++q;
        if (q < result.ptr)
        {
            KvString exponent(q + 1, result.ptr - q - 1);
            // atol clamps the exponent to LONG_MIN..LONG_MAX; only the sign of the sum
            // matters, so it saturates instead of overflowing.
            const long e = exponent.atol();
            if (e > 0 && magnitude > LONG_MAX - e)
                magnitude = LONG_MAX;
            else if (e < 0 && magnitude < LONG_MIN - e)
                magnitude = LONG_MIN;
            else
                magnitude += e;
        }
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    else if (result.ec != std::errc())
    {
        // No number after the sign: plain 0, as for a sign at the end of the text.
        return 0.0;
    }
    return negative ? -value : value;
}

bool KvString::atob() const
{
    if (atol() != 0) return true;
    const char* s = c_str();
    return Kvstricmp(s, "true") == 0 || Kvstricmp(s, "yes") == 0;
}

long long KvString::atokvint64() const
{
    const char* s = c_str();
    const long n = length();
    long i = 0;
    bool negative = false;
    if (n > 0 && s[0] == '-')
    {
        negative = true;
        i = 1;
    }
    // Every byte counts as a digit, unchecked; unsigned arithmetic wraps instead of
    // overflowing.
    unsigned long long value = 0;
    for (; i < n; ++i)
        value = value * 10u + static_cast<unsigned long long>(static_cast<long long>(s[i] - '0'));
    if (negative) value = 0u - value;
    return static_cast<long long>(value);
}

KvString KvString::ltoa(long value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    *this = KvString(text, result.ptr - text);
    return *this;
}

KvString KvString::kvint64toa(long long value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    *this = KvString(text, result.ptr - text);
    return *this;
}

KvString KvString::ftoa(double value, const char* format)
{
    KvString out;
    KvFormatDouble(out, format != nullptr ? format : "%f", value, 0);
    *this = out;
    return *this;
}

// ---------------------------------------------------------------------------------
// Four-character codes and hexadecimal text

unsigned long KvString::ToSig() const
{
    const long n = length();
    if (n == 0) return 0;
    const char* s = c_str();
    unsigned long sig = 0;
    for (long i = 0; i < 4; ++i)
    {
        const unsigned char c = i < n ? static_cast<unsigned char>(s[i]) : ' ';
        sig = (sig << 8) | c;
    }
    return sig;
}

KvString KvString::FromSig(unsigned long sig)
{
    char text[4];
    for (int i = 0; i < 4; ++i)
    {
        const unsigned int c = (sig >> (24 - 8 * i)) & 0xFFu;
        text[i] = (c < 0x20 || c >= 0x80) ? '?' : static_cast<char>(c);
    }
    *this = KvString(text, 4);
    return *this;
}

KvString KvString::Bin2Str(const void* bytes, long count)
{
    if (bytes == nullptr || count <= 0)
    {
        *this = KvString();
        return *this;
    }
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    KvString out(2 * count);
    char* d = out.Get();
    for (long i = 0; i < count; ++i)
    {
        d[2 * i] = kHex[b[i] >> 4];
        d[2 * i + 1] = kHex[b[i] & 0x0F];
    }
    out.SetLength(static_cast<int>(2 * count));
    *this = out;
    return *this;
}
