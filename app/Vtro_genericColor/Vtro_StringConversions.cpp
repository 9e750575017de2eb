#include "Vtro_StringConversions.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace {

STRINGTYPE widen(const char* first, const char* last)
{
    return STRINGTYPE(first, last); // ASCII only: digits, sign, point, letters of inf/nan
}

// The text up to its first character outside ASCII, with leading white space (as the C
// library's number conversions skip it) removed.
std::string narrowNumberText(const STRINGTYPE& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    std::string out;
    for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i)
        out.push_back(char(text[i]));
    return out;
}

} // namespace

STRINGTYPE double2STRINGTYPE(const double& value)
{
    // The longest fixed form of a double: sign, 309 integer digits, point, six decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return STRINGTYPE();
    return widen(buffer, result.ptr);
}

STRINGTYPE uInt2STRINGTYPE(const unsigned& value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return widen(buffer, result.ptr);
}

double STRINGTYPE2Double(const STRINGTYPE& text, bool* ok)
{
    const std::string s = narrowNumberText(text);
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars takes no plus sign; the C conversion does.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+')
        ++first;
    double value = 0.0;
    const auto result = std::from_chars(first, last, value);
    bool converted = result.ec == std::errc() && result.ptr != first;
    // "0x1p3" would read as the 0 before the x: a hexadecimal number is no number here.
    const std::string_view read(first, size_t(result.ptr - first));
    if (converted && (*result.ptr == 'x' || *result.ptr == 'X') && (read == "0" || read == "-0"))
        converted = false;
    // A number that a double cannot hold (1e999, or a non-zero number below the smallest
    // double) is refused rather than read as infinity or zero.
    if (ok != nullptr)
        *ok = converted;
    return converted ? value : 0.0;
}

unsigned STRINGTYPE2UInt(const STRINGTYPE& text, bool* ok)
{
    const std::string s = narrowNumberText(text);
    const char* first = s.data();
    const char* last = s.data() + s.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    std::uint64_t value = 0;
    const auto result = std::from_chars(first, last, value);
    const bool converted = result.ptr != first;
    if (ok != nullptr)
        *ok = converted;
    if (!converted)
        return 0;
    if (result.ec == std::errc::result_out_of_range || value > std::numeric_limits<unsigned>::max())
        return std::numeric_limits<unsigned>::max();
    // "%u" takes a minus sign and negates in unsigned arithmetic.
    return negative ? 0u - unsigned(value) : unsigned(value);
}
