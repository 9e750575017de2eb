#pragma once

class KvString;

// Number tokens of the expression language as doubles.
class KvNumberString
{
public:
    // The number a text spells in base (2..36; 0: 16 after a leading "0x" or "0X",
    // 2 after "0b" or "0B", else 10). Leading and trailing NUL, tab, LF, CR and blanks
    // are dropped (an empty rest is 0); a leading '-' negates, a leading '+' is
    // skipped. Digits are '0'-'9' and 'A'-'Z' / 'a'-'z' (10-35); '.' and ',' mark the
    // fraction and are otherwise skipped; a blank, tab, LF, CR or NUL ends the number.
    // A digit not below the base: error 19 (FormatErr), so "1.5e3" is refused; a base
    // outside 2..36 other than 0: error 3. Too large a number gives infinity.
    static double String2Double(const KvString& text, int base);
};
