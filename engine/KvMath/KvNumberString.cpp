#include "KvMath/KvNumberString.h"

#include <cmath>

#include "KvCore/KvError.h"
#include "KvCore/KvErrorCodes.h"
#include "KvCore/KvString.h"

namespace
{
bool IsSpace(char c)
{
    return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

int DigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}
} // namespace

double KvNumberString::String2Double(const KvString& text, int base)
{
    if (base != 0 && (base < 2 || base > 36))
        throw KvError(kArgErr, "number base outside 2..36", __FILE__, __LINE__);
    const char* s = text.c_str();
    long begin = 0, end = text.length();
    while (begin < end && IsSpace(s[begin]))
        ++begin;
    while (end > begin && IsSpace(s[end - 1]))
        --end;
    if (begin == end) return 0.0;

    bool negative = false;
    if (s[begin] == '-')
    {
        negative = true;
        ++begin;
    }
    else if (s[begin] == '+')
    {
        ++begin;
    }
    if (base == 0)
    {
        base = 10;
        if (end - begin >= 2 && s[begin] == '0')
        {
            const char c = s[begin + 1];
            if (c == 'x' || c == 'X') base = 16;
            if (c == 'b' || c == 'B') base = 2;
            if (base != 10) begin += 2;
        }
    }

    // The digits are gathered into an integer mantissa while it stays exact; the
    // value is the mantissa scaled by the base to the power of the digits of the
    // integer part it lacks or the fraction digits it holds. This is the digit-weight
    // sum of the number, rounded once instead of once per digit (0.3 is 0.3).
    const unsigned long long exactLimit = (~0ULL - 35) / static_cast<unsigned>(base);
    unsigned long long mantissa = 0;
    long scale = 0; // power of base the mantissa is multiplied with
    bool fraction = false;
    for (long i = begin; i < end; ++i)
    {
        const char c = s[i];
        if (c == '.' || c == ',')
        {
            fraction = true;
            continue;
        }
        if (IsSpace(c)) break;
        const int digit = DigitValue(c);
        if (digit < 0 || digit >= base)
            throw KvError(kFormatErr, "bad digit in a number", __FILE__, __LINE__);
        if (mantissa < exactLimit)
        {
            mantissa = mantissa * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
            if (fraction) --scale;
        }
        else if (!fraction)
        {
            ++scale;
        }
    }
    double value = static_cast<double>(mantissa);
    if (scale > 0)
        value = value * std::pow(static_cast<double>(base), static_cast<double>(scale));
    else if (scale < 0)
        value = value / std::pow(static_cast<double>(base), static_cast<double>(-scale));
    return negative ? -value : value;
}
